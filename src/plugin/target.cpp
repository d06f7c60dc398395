/*
 * Finds the log service's endpoint, the access token and the space and organisation ids. Each
 * getter reads its environment variable first, asks the connection kept in a process-wide slot
 * only when that is empty, and writes the answer back to the environment for the next call.
 * Failures end as an empty string and leave the environment unchanged. The debug flag is separate
 * state, renewed only when CheckDebuging runs.
 */
#include "plugin/target.hpp"

#include <cstdlib>
#include <functional>
#include <string_view>

namespace plugin {
namespace {

// Some regions serve the log service under an extra label after "logging.";
// the endpoint derived from the API endpoint is rewritten to reach it.
constexpr std::string_view kRegionalEndpointMatch = "logging.eu-fr2.";
constexpr std::string_view kRegionalEndpointReplacement =
    "logging.private.eu-fr2.";

std::unique_ptr<CliConnection>& connectionSlot() {
  // Never deleted, so a connection still held at exit is not destroyed along with the other
  // statics.
  static auto* slot = new std::unique_ptr<CliConnection>();
  return *slot;
}

bool& debuggingFlag() {
  static bool flag = false;
  return flag;
}

std::string readEnv(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// A failure to store is ignored: the value is still returned, only the next
// call asks the host again.
void storeEnv(const char* name, const std::string& value) {
  (void)::setenv(name, value.c_str(), 1);
}

void replaceFirst(std::string& text, std::string_view from,
                  std::string_view to) {
  auto at = text.find(from);
  if (at != std::string::npos) {
    text.replace(at, from.size(), to);
  }
}

std::string cachedFromHost(
    const char* variable,
    const std::function<base::Result<std::string>(CliConnection&)>& ask) {
  std::string value = readEnv(variable);
  // A variable set to empty counts as unset.
  if (!value.empty()) {
    return value;
  }
  CliConnection* connection = MainCliConnection();
  if (connection == nullptr) {
    return {};
  }
  auto answer = ask(*connection);
  if (!answer) {
    return {};
  }
  storeEnv(variable, *answer);
  return *answer;
}

}  // namespace

void SetMainCliConnection(std::unique_ptr<CliConnection> connection) {
  // Destroys the previous connection, so pointers taken earlier from MainCliConnection dangle.
  connectionSlot() = std::move(connection);
}

CliConnection* MainCliConnection() {
  return connectionSlot().get();
}

std::string GetEndpoint() {
  std::string endpoint = readEnv("LOGGING_ENDPOINT");
  if (!endpoint.empty()) {
    return endpoint;
  }
  CliConnection* connection = MainCliConnection();
  if (connection == nullptr) {
    return {};
  }
  auto has_endpoint = connection->HasAPIEndpoint();
  // A failed query and a plain "no" both stop here, before ApiEndpoint is called.
  if (!has_endpoint || !*has_endpoint) {
    return {};
  }
  auto api = connection->ApiEndpoint();
  if (!api) {
    return {};
  }
  endpoint = *api;
  replaceFirst(endpoint, "api.", "logging.");
  replaceFirst(endpoint, kRegionalEndpointMatch, kRegionalEndpointReplacement);
  storeEnv("LOGGING_ENDPOINT", endpoint);
  return endpoint;
}

std::string GetToken() {
  return cachedFromHost("LOGGING_TOKEN",
                        [](CliConnection& c) { return c.AccessToken(); });
}

std::string GetSpaceGuid() {
  return cachedFromHost("LOGGING_SPACE", [](CliConnection& c) {
    return c.GetCurrentSpaceGuid();
  });
}

std::string GetOrgGuid() {
  return cachedFromHost("LOGGING_ORG",
                        [](CliConnection& c) { return c.GetCurrentOrgGuid(); });
}

bool Debugging() {
  return debuggingFlag();
}

void CheckDebuging() {
  std::string value = readEnv("LOGGING_DEBUG");
  debuggingFlag() = value == "true" || value == "1";
}

}  // namespace plugin
