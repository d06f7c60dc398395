/*
 * Turns each method into a request on a fresh TCP stream, keeping nothing between calls but the
 * port. Most methods go through CallOnce, which dials, makes one RPC call and returns the decoded
 * reply or the message of the step that failed. CliCommand dials for itself and hands the open
 * stream to RunCoreCommand.
 */
#include "platform/cfplugin/connection.hpp"

#include <utility>

#include "platform/cfplugin/rpc.hpp"
#include "platform/cfplugin/tcp.hpp"

namespace cfplugin {

Connection::Connection(std::string port) : port_(std::move(port)) {}

template <typename Reply, typename Arg>
base::Result<Reply> Connection::CallOnce(const char* method, const Arg& arg) {
  auto stream = DialHost(port_);
  if (!stream) {
    return base::Fail(stream.error());
  }
  RpcClient client(*stream);
  // Gob leaves zero-valued struct fields off the wire, so the reply has to start out zeroed for
  // those fields to read correctly.
  Reply reply{};
  if (auto called = client.Call(method, arg, reply); !called) {
    return base::Fail(called.error());
  }
  return reply;
}

base::Result<bool> Connection::SetPluginMetadata(
    const PluginMetadata& metadata) {
  return CallOnce<bool>("CliRpcCmd.SetPluginMetadata", metadata);
}

base::Result<bool> Connection::IsMinCliVersion(const std::string& version) {
  return CallOnce<bool>("CliRpcCmd.IsMinCliVersion", version);
}

base::Result<bool> Connection::HasSpace() {
  // A Go RPC request carries exactly one argument, so methods without input send an empty string.
  return CallOnce<bool>("CliRpcCmd.HasSpace", std::string());
}

base::Result<std::vector<std::string>> Connection::CliCommand(
    const std::vector<std::string>& args, bool silently) {
  // Refused before dialling, so the host sees no connection at all.
  if (args.empty()) {
    return base::Fail("no core command to run");
  }
  auto stream = DialHost(port_);
  if (!stream) {
    // The host's library drops the dial error here and reports only that
    // the command did not run.
    return base::Fail("Error executing cli core command");
  }
  return RunCoreCommand(*stream, args, silently);
}

base::Result<std::string> Connection::AccessToken() {
  return CallOnce<std::string>("CliRpcCmd.AccessToken", std::string());
}

base::Result<std::string> Connection::ApiEndpoint() {
  return CallOnce<std::string>("CliRpcCmd.ApiEndpoint", std::string());
}

base::Result<bool> Connection::HasAPIEndpoint() {
  return CallOnce<bool>("CliRpcCmd.HasAPIEndpoint", std::string());
}

base::Result<Organization> Connection::GetCurrentOrg() {
  return CallOnce<Organization>("CliRpcCmd.GetCurrentOrg", std::string());
}

base::Result<Space> Connection::GetCurrentSpace() {
  return CallOnce<Space>("CliRpcCmd.GetCurrentSpace", std::string());
}

}  // namespace cfplugin
