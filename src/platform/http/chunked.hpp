#pragma once
// Decodes a body sent in chunks (HTTP/1.1 chunked transfer coding) as the
// bytes come off the wire, piece by piece, holding nothing but the current
// trailer line. The client decodes the chunks itself rather than leave it to
// the transport, so that what a malformed or endless body is refused with is
// decided here, by the same rules as Go's client and in the same words,
// whatever the transport's release.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/http/head_parser.hpp"

namespace http {

class ChunkedDecoder {
 public:
  // A trailer line longer than this is refused rather than held; below the
  // transport's own bound (64 KiB in libcurl 7.x), so ours comes first.
  static constexpr std::size_t kMaxTrailerLine = std::size_t{32} << 10;
  // As Go's client bounds the line that gives a chunk's size.
  static constexpr std::size_t kMaxSizeLine = 4096;

  // Decodes `data`, the next raw bytes of the body: appends the chunks'
  // contents to `body` and hands each trailer line, with its line end, to
  // `trailers` (the reply's head parser, which bounds them). Returns an
  // error for framing Go's client refuses, a trailer line over
  // `kMaxTrailerLine`, or whatever `trailers` refuses; the decoder must not
  // be fed after an error. Bytes after the end of the body are ignored.
  [[nodiscard]] base::Error Feed(std::string_view data, std::string& body,
                                 HeadParser& trailers);

  // The last chunk and the trailers' closing blank line are in.
  bool done() const { return state_ == State::kDone; }
  // Some of a trailer line is in, but not its end.
  bool in_trailer_line() const {
    return state_ == State::kTrailer && !line_.empty();
  }

 private:
  enum class State {
    kSize,       // hex digits of a chunk's size
    kExtension,  // after the size: blanks, a ";" extension, up to the line end
    kSizeEnd,    // the "\n" after a "\r" that ends the size line
    kData,       // `remaining_` bytes of chunk contents
    kDataCr,     // the "\r" after a chunk's contents
    kDataLf,     // the "\n" after it
    kTrailer,    // a trailer line, or the blank line that ends the body
    kDone,
  };

  void endSizeLine();

  State state_ = State::kSize;
  std::uint64_t remaining_ = 0;
  std::size_t digits_ = 0;
  bool extension_ = false;       // a ";" came after the size
  std::size_t line_length_ = 0;  // of the size line so far
  std::string line_;             // the trailer line so far
};

}  // namespace http
