#pragma once
// Requests and replies as the callers see them: plain records, created and
// read by the caller, sent by `Do` (client.hpp) and written out for the debug
// dumps by wire.hpp.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/reader.hpp"
#include "platform/base/result.hpp"
#include "platform/http/header.hpp"
#include "platform/http/trace.hpp"

namespace http {

struct Request {
  std::string method;
  std::string url;
  // Set through SetHeader and friends, so the names are canonical.
  Headers headers;
  // Sent with its exact length; none means no body at all.
  std::optional<std::string> body;
  // Hooks for this request's exchanges and for its dry run in a wire dump;
  // null for none.
  std::shared_ptr<const Trace> trace;
};

struct Response {
  int status_code = 0;
  std::string reason;  // as the server sent it, possibly empty
  std::string proto;   // "HTTP/1.1"
  Headers headers;     // canonical names, in the order they arrived
  // Pulled chunk by chunk; the connection is released when it is destroyed.
  std::unique_ptr<base::Reader> body;
  std::int64_t content_length = -1;  // -1 when unknown

  // "404 Not Found": the code and the reason phrase as sent.
  std::string Status() const;
};

// Creates a request; an empty `method` means "GET". Fails, with the text naming
// the culprit, for a method that is not a token or a URL that `CheckUrl`
// refuses; a URL without scheme or host is accepted here and fails when sent.
[[nodiscard]] base::Result<Request> NewRequest(std::string_view method,
                                               std::string_view url,
                                               std::optional<std::string> body);

// True when `method` is a valid token.
bool ValidMethod(std::string_view method);

}  // namespace http
