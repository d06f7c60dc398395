#pragma once
// The service client's two calls: fetching a logging token for the target
// space, and discarding logs by a typed filter.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "service/filter.hpp"

namespace service::client {

// The target of the calls, filled and owned by the caller.
struct LoggingClient {
  std::string Endpoint;  // Base URL of the log service.
  std::string Space;     // Id of the target space.
  std::string Token;     // The access token, possibly "bearer ..." .

  // POSTs to "/login" and returns the "logging_token" of a 200 answer. The
  // error says why there is none: the transport's error, the status text of
  // another status, the decoding error, or that the answer holds no token.
  [[nodiscard]] base::Result<std::string> GetLoggingToken() const;

  // POSTs `filter` to "/v1/logging/logs/discard" and returns the answer's
  // "LogStatus" list (empty when missing). A status other than 200 is an
  // error carrying the status text; other failures come back unchanged.
  [[nodiscard]] base::Result<nlohmann::json> EsDelete(
      const RangeTypeAccount& filter) const;
};

// The logging token of a token answer `bytes`: the member "logging_token"
// matched exactly or, failing that, without regard to letter case. Empty
// when missing or null; an answer that is no JSON object, or whose member
// is no text, is an error.
[[nodiscard]] base::Result<std::string> DecodeTokenAnswer(
    std::string_view bytes);

}  // namespace service::client
