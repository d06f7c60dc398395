#pragma once
// The requests of the plug-in's commands to the log service: built for a
// path of the service with the user's credentials on them, sent through the
// process-wide HTTP client, and, when debugging is on, traced on stderr (one
// line per connection moment, a dump of each request with the token masked
// and of each reply). With debugging off nothing here writes anything.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/http/client.hpp"
#include "platform/http/debug.hpp"

namespace plugin {

// Shown in request dumps in place of the access token.
inline constexpr std::string_view kRedactedToken = http::kRedacted;

// Builds `method` on the service endpoint followed by `path` (nothing added
// or removed between them) with "X-Auth-Token" (the token without a leading
// "bearer "), "X-Auth-Project-Id" (the space) and "Content-Type"
// "application/json"; with debugging on, the trace hooks are attached.
// Fails only when the request cannot be created.
[[nodiscard]] base::Result<http::Request> NewRequest(
    std::string_view method, std::string_view path,
    std::optional<std::string> body = std::nullopt);

// Sends `request`, dumping it and its reply when debugging. Any status is a
// reply; only a failed exchange is an error.
[[nodiscard]] base::Result<http::Response> DoRequest(
    const http::Request& request);

// `NewRequest` with `extra_headers` added, then `DoRequest`: the reply, or
// the error of whichever step failed.
[[nodiscard]] base::Result<http::Response> SendRequest(
    std::string_view method, std::string_view path,
    std::optional<std::string> body = std::nullopt,
    const http::Headers& extra_headers = {});

// The debug dumps; `DumpResponse` leaves the body readable from its start.
void DumpRequest(const http::Request& request);
void DumpResponse(http::Response& response);

// "15:04:05.123456789" in local time, trailing zeros of the fraction (and a
// bare point) left out.
using http::TraceTimestamp;

// Test seams: where trace lines go (null restores stderr) and the clock
// their stamps read (empty restores the system clock). Shared with every
// other client's debug output.
using http::SetTraceClock;
using http::SetTraceOutput;

}  // namespace plugin
