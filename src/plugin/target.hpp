#pragma once
// Where requests go and whose they are: the service endpoint, the access
// token, the space and organisation ids. The environment overrides and caches
// what the host says, so each is asked of the host at most once per process.

#include <memory>
#include <string>

#include "platform/base/result.hpp"

namespace plugin {

// The program's narrow view of the host connection.
class CliConnection {
 public:
  virtual ~CliConnection() = default;
  [[nodiscard]] virtual base::Result<std::string> AccessToken() = 0;
  [[nodiscard]] virtual base::Result<std::string> ApiEndpoint() = 0;
  // The guid of the targeted organisation (empty when none).
  [[nodiscard]] virtual base::Result<std::string> GetCurrentOrgGuid() = 0;
  // The guid of the targeted space (empty when none).
  [[nodiscard]] virtual base::Result<std::string> GetCurrentSpaceGuid() = 0;
  [[nodiscard]] virtual base::Result<bool> HasAPIEndpoint() = 0;
};

// Saves the host connection; until then the getters use the environment only.
void SetMainCliConnection(std::unique_ptr<CliConnection> connection);
CliConnection* MainCliConnection();

// Each returns the value, or empty when nothing is found; never an error.
std::string GetEndpoint();
std::string GetToken();
std::string GetSpaceGuid();
std::string GetOrgGuid();

// True when LOGGING_DEBUG is exactly "true" or "1"; fixed by CheckDebuging.
bool Debugging();
void CheckDebuging();

}  // namespace plugin
