#pragma once
// The host connection a plug-in gets: one method per remote call the host
// serves, each on its own TCP connection to 127.0.0.1 at the host's port.
// Errors are returned as the host's own plug-in library returns them, and
// nothing is printed here.

#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/cfplugin/records.hpp"

namespace cfplugin {

// One per process: the host at 127.0.0.1:<port>. Every method opens its own
// TCP connection, makes its call and closes it again. No call has a time
// limit: each waits until the host answers or hangs up.
class Connection {
 public:
  explicit Connection(std::string port);

  const std::string& port() const { return port_; }

  // Hands the host the plug-in's record at install; true when it is taken.
  [[nodiscard]] base::Result<bool> SetPluginMetadata(
      const PluginMetadata& metadata);
  // Whether the host is at least `version` ("6.7.0", three numbers).
  [[nodiscard]] base::Result<bool> IsMinCliVersion(const std::string& version);
  [[nodiscard]] base::Result<bool> HasSpace();
  // Runs the host's core command `args` ("target", "-o", "x"; no program
  // name) on one connection, with the host's terminal output switched off
  // when `silently`, and returns its output lines. Fails with "Error
  // executing cli core command" when the host cannot be reached or did not
  // run the command, and refuses an empty `args`, which would bring the
  // host down.
  [[nodiscard]] base::Result<std::vector<std::string>> CliCommand(
      const std::vector<std::string>& args, bool silently);
  // The access token with its type prefix ("bearer ...").
  [[nodiscard]] base::Result<std::string> AccessToken();
  // The API address, empty when none is set.
  [[nodiscard]] base::Result<std::string> ApiEndpoint();
  [[nodiscard]] base::Result<bool> HasAPIEndpoint();
  [[nodiscard]] base::Result<Organization> GetCurrentOrg();
  [[nodiscard]] base::Result<Space> GetCurrentSpace();

 private:
  template <typename Reply, typename Arg>
  base::Result<Reply> CallOnce(const char* method, const Arg& arg);

  std::string port_;
};

}  // namespace cfplugin
