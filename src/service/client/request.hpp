#pragma once
// Requests of the service client: built on an endpoint with the caller's
// headers, sent through the process-wide HTTP client, and the JSON of a
// successful reply decoded into the caller's target.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/http/message.hpp"

namespace service::client {

using HeaderMap = std::map<std::string, std::string>;

// Builds `method` on `endpoint` "/" `path`, after dropping one trailing
// slash of `endpoint` and one leading slash of `path`; sets every entry of
// `headers`; `body` is sent with its exact length, 0 for an empty one.
// When debugging, the trace hooks are attached and the request is dumped
// at once. Fails only when the request cannot be created.
[[nodiscard]] base::Result<http::Request> NewRequest(std::string_view endpoint,
                                                     std::string_view method,
                                                     std::string_view path,
                                                     const HeaderMap& headers,
                                                     std::string body);

// Fills a target from the bytes of a reply; returns the decoding error.
using JsonTarget = std::function<base::Error(std::string_view bytes)>;

// Sends `request` and reads the whole reply. Only a status of exactly 200
// is decoded into `target`; any other status is an error whose text is the
// reply's status ("204 No Content"). Transport and read errors come back
// unchanged. When debugging, the reply is dumped and the outcome written as
// an "err = " line. `status_code`, when given, receives the reply's status
// (0 without a reply).
[[nodiscard]] base::Error DoJson(const http::Request& request,
                                 const JsonTarget& target,
                                 int* status_code = nullptr);

}  // namespace service::client
