/*
 * Turns chunked wire bytes into body bytes and trailer lines with a state machine that keeps its
 * place in members between calls, so the input may be cut at any byte. Chunk contents are copied
 * in runs, while size lines, line ends and trailers are walked byte by byte. A chunk size of zero
 * leads to the trailers, which go line by line to the caller's parser until a blank line ends the
 * body.
 */
#include "platform/http/chunked.hpp"

#include <algorithm>

#include "platform/base/ascii.hpp"

namespace http {
namespace {

// Go's client takes at most 15 digits, so a size always fits in an int64.
constexpr std::size_t kMaxDigits = 15;

base::Error malformed() {
  return base::Error("malformed chunked encoding");
}

}  // namespace

// `remaining_` is left alone here: it is the size just read, and the next size line can add digits
// to it from zero because kData counts it down to zero first.
void ChunkedDecoder::endSizeLine() {
  line_length_ = 0;
  digits_ = 0;
  extension_ = false;
  state_ = remaining_ == 0 ? State::kTrailer : State::kData;
}

base::Error ChunkedDecoder::Feed(std::string_view data, std::string& body,
                                 HeadParser& trailers) {
  std::size_t i = 0;
  while (i < data.size() && state_ != State::kDone) {
    if (state_ == State::kData) {
      std::size_t take = static_cast<std::size_t>(
          std::min<std::uint64_t>(remaining_, data.size() - i));
      body.append(data.data() + i, take);
      i += take;
      remaining_ -= take;
      if (remaining_ == 0) {
        state_ = State::kDataCr;
      }
      continue;
    }
    const char c = data[i++];
    switch (state_) {
      case State::kSize:
      case State::kExtension:
        // The count runs on from the size digits into the extension, so neither can grow without
        // end.
        if (++line_length_ > kMaxSizeLine) {
          return base::Error("chunk size line too long");
        }
        if (c == '\r' || c == '\n') {
          if (digits_ == 0) {
            return base::Error("empty hex number for chunk length");
          }
          if (c == '\n') {
            endSizeLine();
          } else {
            state_ = State::kSizeEnd;
          }
        } else if (state_ == State::kExtension) {
          // An extension runs to the line end; only blanks may precede it.
          if (!extension_ && c == ';') {
            extension_ = true;
          } else if (!extension_ && c != ' ' && c != '\t') {
            return base::Error("invalid byte in chunk length");
          }
        } else if (int value = base::HexDigitValue(c); value >= 0) {
          // Leading zeros count as digits too, so a small size padded to 16 digits is refused.
          if (++digits_ > kMaxDigits) {
            return base::Error("http chunk length too large");
          }
          // For "1f" this gives 1, then 1 * 16 + 15 = 31.
          remaining_ = remaining_ * 16 + static_cast<std::uint64_t>(value);
        } else if (c == ' ' || c == '\t' || c == ';') {
          state_ = State::kExtension;
          extension_ = c == ';';
        } else {
          return base::Error("invalid byte in chunk length");
        }
        break;
      case State::kSizeEnd:
        if (c != '\n') {
          return malformed();
        }
        endSizeLine();
        break;
      case State::kDataCr:
        if (c != '\r') {
          return malformed();
        }
        state_ = State::kDataLf;
        break;
      case State::kDataLf:
        if (c != '\n') {
          return malformed();
        }
        state_ = State::kSize;
        break;
      case State::kTrailer:
        line_ += c;
        if (c != '\n') {
          if (line_.size() > kMaxTrailerLine) {
            return base::Error("reply trailer line too long");
          }
          break;
        }
        // The closing blank line is kept from `trailers` and may end in a bare "\n".
        if (line_ == "\n" || line_ == "\r\n") {
          line_.clear();
          state_ = State::kDone;
          break;
        }
        if (base::Error error = trailers.Feed(line_)) {
          return error;
        }
        line_.clear();
        break;
      // Not reached: kData is handled above the switch and kDone ends the loop.
      case State::kData:
      case State::kDone:
        break;
    }
  }
  return {};
}

}  // namespace http
