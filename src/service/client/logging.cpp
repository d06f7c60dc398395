/*
 * Carries out the client's two POST calls. Both build a request with the same service headers and
 * give DoJson a callback that decodes the reply into a local variable, which is read only once
 * DoJson has reported no error. They differ in reporting a bad status: GetLoggingToken cuts it
 * down to the reason phrase, while EsDelete passes DoJson's error on.
 */
#include "service/client/logging.hpp"

#include <algorithm>

#include "platform/base/ascii.hpp"
#include "platform/base/json.hpp"
#include "platform/base/json_value.hpp"
#include "platform/base/status_text.hpp"
#include "platform/http/header.hpp"
#include "service/client/request.hpp"

namespace service::client {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kTokenMember = "logging_token";

// Built afresh for every call; nothing about the target is kept.
HeaderMap serviceHeaders(const LoggingClient& client) {
  return {{"Content-Type", "application/json"},
          {"X-Auth-Token", http::WithoutBearer(client.Token)},
          {"X-Auth-Project-Id", client.Space}};
}

// The member a record field named `name` takes: the exact name first,
// else one that differs only in letter case.
const Json& fieldMember(const Json& object, std::string_view name) {
  // A null result can mean a missing member or one that holds null, and `contains` tells them
  // apart. An exact name holding null therefore wins: {"LOGGING_TOKEN":"x","logging_token":null}
  // yields null, not "x".
  const Json& exact = base::Member(object, name);
  if (!exact.is_null() || object.contains(name)) {
    return exact;
  }
  // Objects iterate in key order, so of several other spellings the first in that order is taken:
  // "LOGGING_TOKEN" before "Logging_Token".
  for (const auto& [key, value] : object.items()) {
    if (base::EqualFold(key, name)) {
      return value;
    }
  }
  return exact;
}

}  // namespace

base::Result<std::string> DecodeTokenAnswer(std::string_view bytes) {
  Json answer;
  if (base::Error error = base::DecodeJson(bytes, answer)) {
    return base::Fail(error);
  }
  if (answer.is_null()) {
    return std::string();
  }
  if (!answer.is_object()) {
    return base::Fail(base::TypeMismatch(answer, "client.tokenAnswer"));
  }
  const Json& token = fieldMember(answer, kTokenMember);
  if (token.is_null()) {
    return std::string();
  }
  if (!token.is_string()) {
    return base::Fail(base::TypeMismatch(token, "string"));
  }
  return token.get<std::string>();
}

base::Result<std::string> LoggingClient::GetLoggingToken() const {
  auto request =
      NewRequest(Endpoint, "POST", "/login", serviceHeaders(*this), {});
  if (!request) {
    return base::Fail(request.error());
  }
  std::string token;
  // Stays 0 if no reply arrives, which keeps the transport's error below.
  int status = 0;
  base::Error error = DoJson(
      *request,
      [&](std::string_view bytes) {
        auto decoded = DecodeTokenAnswer(bytes);
        if (!decoded) {
          return decoded.error();
        }
        token = std::move(*decoded);
        return base::Error();
      },
      &status);
  // A 401 gives "Unauthorized". A 200 with an undecodable body keeps its decoding error, and a
  // status without a known phrase keeps DoJson's error.
  if (error) {
    // The reason phrase alone: the user needs the reason, not the code.
    if (status != 0 && status != 200 && !base::StatusText(status).empty()) {
      return base::Fail(base::StatusText(status));
    }
    return base::Fail(error);
  }
  // The decoder returns empty text for a missing, null or empty member alike, so this one check
  // covers all three.
  if (token.empty()) {
    return base::Fail("the answer holds no logging token");
  }
  return token;
}

base::Result<Json> LoggingClient::EsDelete(
    const RangeTypeAccount& filter) const {
  auto request = NewRequest(Endpoint, "POST", "/v1/logging/logs/discard",
                            serviceHeaders(*this), filter.String());
  if (!request) {
    return base::Fail(request.error());
  }
  Json answer;
  base::Error error = DoJson(*request, [&](std::string_view bytes) {
    if (base::Error syntax = base::DecodeJson(bytes, answer)) {
      return syntax;
    }
    // Checked inside the callback, so a wrong shape comes back through DoJson like a syntax error.
    return base::CheckObjectListMap(answer);
  });
  if (error) {
    return base::Fail(error);
  }
  const Json& list = base::Member(answer, "LogStatus");
  // A null answer or a null "LogStatus" also ends as an empty array, so a successful result is
  // always an array.
  return list.is_array() ? list : Json::array();
}

}  // namespace service::client
