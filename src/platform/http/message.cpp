/*
 * Builds requests from checked parts, so that a bad method or URL is refused before a Request
 * exists, and formats a reply's status for display.
 */
#include "platform/http/message.hpp"

#include "platform/base/format.hpp"
#include "platform/http/url.hpp"

namespace http {

std::string Response::Status() const {
  std::string text = std::to_string(status_code);
  if (!reason.empty()) {
    text += " " + reason;
  }
  return text;
}

bool ValidMethod(std::string_view method) {
  return ValidHeaderName(method);
}

base::Result<Request> NewRequest(std::string_view method, std::string_view url,
                                 std::optional<std::string> body) {
  // Must come before the check below, which refuses an empty method.
  if (method.empty()) {
    method = "GET";
  }
  if (!ValidMethod(method)) {
    return base::Fail("invalid method " + base::Quote(method));
  }
  if (base::Error error = CheckUrl(url)) {
    return base::Fail(std::move(error));
  }
  Request request;
  request.method = std::string(method);
  request.url = std::string(url);
  request.body = std::move(body);
  return request;
}

}  // namespace http
