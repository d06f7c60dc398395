/*
 * Builds requests for the service and runs them to a single outcome. NewRequest joins the URL,
 * sets the headers and, when debugging, traces and dumps the request before anything is sent.
 * DoJson then sends it and hands the bytes of a 200 reply to the target, turning every other
 * outcome into an error.
 */
#include "service/client/request.hpp"

#include "platform/base/format.hpp"
#include "platform/base/reader.hpp"
#include "platform/http/client.hpp"
#include "service/client/dump.hpp"

namespace service::client {

base::Result<http::Request> NewRequest(std::string_view endpoint,
                                       std::string_view method,
                                       std::string_view path,
                                       const HeaderMap& headers,
                                       std::string body) {
  if (endpoint.ends_with('/')) {
    endpoint.remove_suffix(1);
  }
  if (path.starts_with('/')) {
    path.remove_prefix(1);
  }
  auto request = http::NewRequest(method, base::Format("%s/%s", endpoint, path),
                                  std::move(body));
  if (!request) {
    return request;
  }
  for (const auto& [name, value] : headers) {
    http::SetHeader(request->headers, name, value);
  }
  if (Debugging()) {
    request = WithClientTrace(std::move(*request));
    DumpRequest(*request);
  }
  return request;
}

base::Error DoJson(const http::Request& request, const JsonTarget& target,
                   int* status_code) {
  base::Error result;
  auto response = http::Do(request);
  if (response) {
    DumpResponse(*response);
  }
  // Written before the outcome is decided, so the caller has the status even when reading or
  // decoding fails.
  if (status_code != nullptr) {
    *status_code = response ? response->status_code : 0;
  }
  if (!response) {
    result = response.error();
  } else {
    auto bytes = response->body ? base::ReadAll(*response->body)
                                : base::Result<std::string>(std::string());
    // A read error wins over the status: a 500 reply whose body breaks off returns the read error,
    // not the status text.
    if (response->status_code == 200 && bytes) {
      result = target(*bytes);
    } else if (!bytes) {
      result = bytes.error();
    } else {
      result = base::Error(base::Format("%s", response->Status()));
    }
  }
  DumpError(result);
  return result;
}

}  // namespace service::client
