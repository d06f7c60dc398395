#pragma once
// Request URLs: the checks made when a request is created, and the parts a
// send needs (Host header, "host:port" for the traces, request target). The
// wire dump and the real send both start from `ResolveTarget`, so what the
// dump shows is what goes out.

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace http {

struct Target {
  std::string scheme;       // "http" or "https"
  std::string host_header;  // "example.com", or "example.com:8443"
  std::string host_port;    // "example.com:443", the port always given
  // Path and query as sent, "/" for an empty path; bytes that may not appear
  // in a request line are percent-escaped, nothing else is changed (no
  // dot-segment removal, no slash folding).
  std::string request_uri;
  std::string transport_url;  // scheme://authority followed by request_uri
};

// Checks `url` as a request is created: no control bytes anywhere and
// well-formed percent escapes outside the query. A relative URL passes; it
// fails later, when sent.
[[nodiscard]] base::Error CheckUrl(std::string_view url);

// Splits `url` for sending. Fails for a scheme other than http or https
// (`unsupported protocol scheme ""` when there is none), a URL without host,
// or a host that does not parse. An international host name goes out in
// its ASCII (punycode) form from libcurl 7.88.0 on; older libraries keep it
// as written here and convert it only on the wire.
[[nodiscard]] base::Result<Target> ResolveTarget(std::string_view url);

// Our text for libcurl's URL error `code` (a CURLUcode), the same whatever
// the library's release.
std::string UrlErrorText(int code);

// `segment` made safe to place between two slashes of a path: every byte
// but an ASCII letter, digit, "-", ".", "_" or "~" becomes an upper-case
// percent escape, and the dots of a "." or ".." segment are escaped too, so
// the result always names that one segment and can neither change the path
// nor start a query or fragment.
std::string EscapePathSegment(std::string_view segment);

}  // namespace http
