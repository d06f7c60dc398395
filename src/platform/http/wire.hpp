#pragma once
// Requests and replies in their HTTP/1.1 wire form, for the debug dumps. The
// request head is built here for the real send as well, so a dump shows the
// bytes that go out (before encryption, for HTTPS).

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/http/message.hpp"
#include "platform/http/url.hpp"

namespace http {

// The client's User-Agent unless the caller sets one.
inline constexpr std::string_view kUserAgent = "logging-plugin/1.0.1";

struct RequestHead {
  // Request line, Host, User-Agent, Content-Length, the caller's headers
  // sorted by name, the client's Accept-Encoding, blank line.
  std::string text;
  // Everything after the Host line, in the transport's own notation, plus
  // entries that keep it from adding headers of its own.
  std::vector<std::string> transport_headers;
  // True when the client asked for gzip and so owes the caller a decoded
  // body.
  bool asked_gzip = false;
};

// Builds the head of `request` for `target`. Fails for an invalid method,
// header name or header value.
[[nodiscard]] base::Result<RequestHead> BuildRequestHead(const Request& request,
                                                         const Target& target);

// The wire form of `request`, head and body, as `Do` would send it. Like a
// dry run of the send, it reports every moment of an exchange to the
// request's trace hooks. Fails as a send would for an unusable URL or head.
[[nodiscard]] base::Result<std::string> WireRequest(const Request& request);

// Status line, headers in arrival order, blank line.
std::string WireResponseHead(const Response& response);

// The head followed by `body`, framed as the reply's Transfer-Encoding says
// (a chunked reply shows its body as one chunk and the last chunk).
std::string WireResponse(const Response& response, std::string_view body);

}  // namespace http
