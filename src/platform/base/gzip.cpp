/*
 * Inflates gzip data with zlib for a pull-style reader and for a whole string in memory; both
 * drive the same `Inflater`. Its `Read` refills a fixed input buffer when that is used up,
 * restarts zlib when bytes follow a finished member, and returns as soon as some output exists. A
 * failure is kept twice, as an error text and as a `Fault`. `GzipReader` passes the text on, while
 * `Gunzip` drops it and words the fault through `catalogueText`.
 */
#include "platform/base/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace base {
namespace {

// zlib's window bits for "gzip wrapper only, largest window".
constexpr int kGzipOnly = 16 + MAX_WBITS;

// Why inflating stopped, so each caller can word it as its users know it.
enum class Fault {
  kNone,
  kCannotStart,
  kCutShort,
  kBadHeader,
  kBadChecksum,
  kNoMemory,
  kCorrupt,
};

// Inflates a stream of gzip members pulled from a reader. zlib's state is
// freed on every path; after a failure every read fails the same way.
class Inflater {
 public:
  Inflater() {
    // `inflateGetHeader` works only on an initialised stream, so it follows here and again after
    // each reset. `faultOf` depends on the header it fills.
    if (inflateInit2(&stream_, kGzipOnly) == Z_OK) {
      ready_ = true;
      inflateGetHeader(&stream_, &header_);
    } else {
      fault_ = Fault::kCannotStart;
      error_ = Error("gzip: cannot start the decompressor");
    }
  }
  // zlib holds a pointer to `header_` and its state points back at `stream_`, so the object must
  // stay where it was built.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (ready_) {
      inflateEnd(&stream_);
    }
  }

  Fault fault() const { return fault_; }

  // Inflates into `buffer` what `source` supplies. Returns the count of
  // bytes written; 0 at the end of the last member.
  Result<std::size_t> Read(Reader& source, char* buffer, std::size_t size) {
    if (error_) {
      return Fail(error_);
    }
    if (finished_ || size == 0) {
      return std::size_t{0};
    }
    z_stream& z = stream_;
    for (;;) {
      // Refills only once zlib has taken everything; reading earlier would overwrite bytes that
      // `next_in` still points at.
      if (z.avail_in == 0 && !source_done_) {
        auto n = source.Read(reinterpret_cast<char*>(input_), sizeof input_);
        if (!n) {
          error_ = n.error();
          return Fail(error_);
        }
        if (*n == 0) {
          source_done_ = true;
        } else {
          z.next_in = input_;
          z.avail_in = static_cast<uInt>(*n);
        }
      }
      if (z.avail_in == 0 && source_done_) {
        // The source may end before the first member or right after one. Anywhere else the member
        // is incomplete.
        if (!started_ || member_ended_) {
          finished_ = true;
          return std::size_t{0};
        }
        return fail(Fault::kCutShort, "gzip: unexpected EOF");
      }
      // There is input in hand here, so a new member begins only if bytes follow the old one.
      // Resetting at the member's end instead would make a proper end look cut short. The reset
      // leaves `next_in` and `avail_in` alone.
      if (member_ended_) {
        inflateReset(&z);
        // A reset forgets where the header goes.
        header_ = gz_header{};
        inflateGetHeader(&z, &header_);
        member_ended_ = false;
      }
      started_ = true;
      uInt room = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
      uInt in_before = z.avail_in;
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = room;
      int rc = inflate(&z, Z_NO_FLUSH);
      std::size_t produced = room - z.avail_out;
      if (rc == Z_STREAM_END) {
        member_ended_ = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return fail(faultOf(rc),
                    std::string("gzip: ") +
                        (z.msg != nullptr ? z.msg : "invalid data"));
      } else if (produced == 0 && z.avail_in == in_before) {
        return fail(Fault::kCorrupt, "gzip: invalid data");
      }
      // Header and trailer bytes yield no output. Returning 0 for them would tell the caller the
      // stream had ended, so the loop goes on.
      if (produced > 0) {
        return produced;
      }
    }
  }

 private:
  Fault faultOf(int rc) const {
    if (rc == Z_MEM_ERROR) {
      return Fault::kNoMemory;
    }
    if (rc != Z_DATA_ERROR) {
      return Fault::kCorrupt;
    }
    // zlib sets `done` to 1 only when a gzip header is complete, so any other value places the
    // fault in the header.
    if (header_.done != 1) {
      return Fault::kBadHeader;
    }
    // zlib reports both trailer mismatches as `Z_DATA_ERROR`; only the message tells them from
    // damaged compressed data.
    if (stream_.msg != nullptr &&
        (std::strcmp(stream_.msg, "incorrect data check") == 0 ||
         std::strcmp(stream_.msg, "incorrect length check") == 0)) {
      return Fault::kBadChecksum;
    }
    return Fault::kCorrupt;
  }

  Unexpected fail(Fault fault, std::string message) {
    fault_ = fault;
    error_ = Error(std::move(message));
    return Fail(error_);
  }

  z_stream stream_{};
  gz_header header_{};
  bool ready_ = false;
  bool started_ = false;
  bool source_done_ = false;
  bool member_ended_ = false;
  bool finished_ = false;
  Fault fault_ = Fault::kNone;
  Error error_;
  unsigned char input_[32 * 1024];
};

// The catalogue loader's words for each fault, which its callers show.
std::string catalogueText(Fault fault) {
  switch (fault) {
    case Fault::kCannotStart:
      return "gzip: cannot start decompressing";
    case Fault::kCutShort:
      return "unexpected EOF";
    case Fault::kBadHeader:
      return "gzip: invalid header";
    case Fault::kBadChecksum:
      return "gzip: invalid checksum";
    case Fault::kNoMemory:
      return "gzip: out of memory";
    case Fault::kNone:
    case Fault::kCorrupt:
      break;
  }
  return "flate: corrupt input";
}

}  // namespace

struct GzipReader::State {
  Inflater inflater;
};

GzipReader::GzipReader(std::unique_ptr<Reader> source)
    : source_(std::move(source)), state_(std::make_unique<State>()) {}

// Defined here because destroying the `unique_ptr` needs `State` to be complete.
GzipReader::~GzipReader() = default;

Result<std::size_t> GzipReader::Read(char* buffer, std::size_t size) {
  return state_->inflater.Read(*source_, buffer, size);
}

Result<std::string> Gunzip(std::string_view data) {
  // Without this test the inflater would report a plain end, and no data would come back as an
  // empty string.
  if (data.empty()) {
    return Fail("EOF");
  }
  StringReader source{std::string(data)};
  // The inflater contains its 32 KiB input buffer, so it lives on the heap.
  auto inflater = std::make_unique<Inflater>();
  std::string out;
  char buffer[16 * 1024];
  for (;;) {
    auto n = inflater->Read(source, buffer, sizeof buffer);
    if (!n) {
      return Fail(catalogueText(inflater->fault()));
    }
    if (*n == 0) {
      return out;
    }
    out.append(buffer, *n);
  }
}

}  // namespace base
