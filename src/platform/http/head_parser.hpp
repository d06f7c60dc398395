#pragma once
// Reads a reply head (status line, header lines, blank line) one line at a
// time, as the transport hands the lines over. The bytes come from the
// network, so every line is checked and the whole head is bounded in size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/http/header.hpp"

namespace http {

class HeadParser {
 public:
  // `no_body` says the request was one whose reply carries no body (HEAD),
  // so its Content-Length is not a length to read.
  explicit HeadParser(bool no_body = false) : no_body_(no_body) {}

  // A head larger than this, or of more lines, is refused rather than
  // buffered. The bounds are below the transport's own (300 KiB and, from
  // libcurl 8.x, 5000 lines), so it is always ours that ends an endless
  // head, with our words.
  static constexpr std::size_t kMaxHeadBytes = std::size_t{256} << 10;
  static constexpr std::size_t kMaxHeadLines = 2000;
  // The bound on the head and the trailers together.
  static constexpr std::size_t kMaxHeadAndTrailerBytes = std::size_t{1} << 20;

  // Feeds one line, with or without its line end. Interim (1xx) heads are
  // dropped when their blank line arrives, so once `complete()` the parser
  // holds the final reply's head; lines fed after that (trailers) only
  // count toward the size limit. Returns an error for a malformed status or
  // header line, for framing Go's client refuses (conflicting or invalid
  // Content-Length, a transfer encoding other than chunked) or for a head,
  // or head and trailers, larger than their limit; the parser must not be
  // fed after an error.
  [[nodiscard]] base::Error Feed(std::string_view line);

  bool complete() const { return complete_; }
  // Whether the complete head frames its body in chunks: a chunked transfer
  // encoding in any reply but an HTTP/1.0 one, where it means nothing, and
  // one that has no body.
  bool chunked() const { return chunked_; }
  int status_code() const { return status_code_; }
  // "HTTP/1.1" as the reply spelled it.
  const std::string& proto() const { return proto_; }
  // The reason phrase as sent, possibly empty.
  const std::string& reason() const { return reason_; }
  // Canonical names, in the order they arrived.
  const Headers& headers() const { return headers_; }
  Headers& headers() { return headers_; }

 private:
  base::Error parseStatusLine(std::string_view line);
  base::Error parseHeaderLine(std::string_view line);
  base::Error checkFraming() const;
  // A reply to a head request, or a 204 or 304, never has a body.
  bool bodiless() const {
    return no_body_ || status_code_ == 204 || status_code_ == 304;
  }

  bool no_body_ = false;

  std::size_t total_bytes_ = 0;
  std::size_t head_lines_ = 0;
  bool in_head_ = false;
  bool complete_ = false;
  bool chunked_ = false;
  int status_code_ = 0;
  std::string proto_;
  std::string reason_;
  Headers headers_;
};

// The Content-Length of `headers`: -1 when absent, not a decimal number, or
// given more than once with different values.
std::int64_t ParseContentLength(const Headers& headers);

}  // namespace http
