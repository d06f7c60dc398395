/*
 * Inflates a gzip stream on demand: each read refills a fixed input buffer when it is empty, then
 * lets zlib write straight into the caller's buffer. Input left over from one call is kept for the
 * next, and the flags in the state decide whether running out of source is a clean end or a
 * cut-off stream. The first error is stored and returned by later calls.
 */
#include "platform/http/gzip_reader.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

namespace http {
namespace {

// zlib's window bits for "gzip wrapper only, largest window".
constexpr int kGzipOnly = 16 + MAX_WBITS;

}  // namespace

// Held on the heap at a fixed address, since zlib's internal state points back at its `z_stream`
// and `next_in` points into `input` between calls.
struct GzipReader::State {
  z_stream stream{};
  bool ready = false;
  bool started = false;
  bool source_done = false;
  bool member_ended = false;
  bool finished = false;
  base::Error error;
  unsigned char input[32 * 1024];
};

GzipReader::GzipReader(std::unique_ptr<base::Reader> source)
    : source_(std::move(source)), state_(std::make_unique<State>()) {
  if (inflateInit2(&state_->stream, kGzipOnly) == Z_OK) {
    state_->ready = true;
  } else {
    state_->error = base::Error("gzip: cannot start the decompressor");
  }
}

GzipReader::~GzipReader() {
  if (state_->ready) {
    inflateEnd(&state_->stream);
  }
}

base::Result<std::size_t> GzipReader::Read(char* buffer, std::size_t size) {
  State& s = *state_;
  if (s.error) {
    return base::Fail(s.error);
  }
  // An empty buffer must not reach inflate: without room for output it would stall and be taken
  // for invalid data.
  if (s.finished || size == 0) {
    return std::size_t{0};
  }
  z_stream& z = s.stream;
  for (;;) {
    if (z.avail_in == 0 && !s.source_done) {
      auto n = source_->Read(reinterpret_cast<char*>(s.input), sizeof s.input);
      if (!n) {
        s.error = n.error();
        return base::Fail(s.error);
      }
      if (*n == 0) {
        s.source_done = true;
      } else {
        z.next_in = s.input;
        z.avail_in = static_cast<uInt>(*n);
      }
    }
    if (z.avail_in == 0 && s.source_done) {
      // The source may end before its first byte or exactly between members; anywhere else the
      // stream was cut off.
      if (!s.started || s.member_ended) {
        s.finished = true;
        return std::size_t{0};
      }
      s.error = base::Error("gzip: unexpected EOF");
      return base::Fail(s.error);
    }
    // The reset waits until more input is at hand, so a source that stops after a member ends
    // cleanly. It leaves the unread input in place, and bytes that don't start another member then
    // fail as a bad header.
    if (s.member_ended) {
      inflateReset(&z);
      s.member_ended = false;
    }
    s.started = true;
    uInt room = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
    uInt in_before = z.avail_in;
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = room;
    int rc = inflate(&z, Z_NO_FLUSH);
    std::size_t produced = room - z.avail_out;
    if (rc == Z_STREAM_END) {
      s.member_ended = true;
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      s.error = base::Error(std::string("gzip: ") +
                            (z.msg != nullptr ? z.msg : "invalid data"));
      // Input and room are both nonzero here, so a call that moves neither would repeat forever.
      return base::Fail(s.error);
    } else if (produced == 0 && z.avail_in == in_before) {
      s.error = base::Error("gzip: invalid data");
      return base::Fail(s.error);
    }
    // Zero would tell the caller the stream is over, so a pass that only consumed input, such as
    // header bytes, goes round again.
    if (produced > 0) {
      return produced;
    }
  }
}

}  // namespace http
