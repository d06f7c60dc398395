/*
 * Takes a plug-in process from its arguments to an exit status. It first probes the host's port,
 * then asks the plug-in for its metadata, and either sends that to the host or checks the minimum
 * version and hands over to the plug-in's Run. Failures before the hand-over give status 1.
 */
#include "platform/cfplugin/start.hpp"

#include <thread>

#include "platform/base/terminal_stream.hpp"
#include "platform/cfplugin/tcp.hpp"

namespace cfplugin {

namespace {

constexpr int kPingAttempts = 5;
// The pause follows the last failed attempt too, so an unreachable host costs 5 x 200 ms, one
// second in all.
constexpr std::chrono::milliseconds kPingPause{200};

// Opens and at once closes a connection, up to five times.
base::Result<void> ping(
    const std::string& port,
    const std::function<void(std::chrono::milliseconds)>& sleep) {
  base::Error last;
  for (int attempt = 0; attempt < kPingAttempts; ++attempt) {
    auto stream = DialHost(port);
    // The stream's destructor closes the connection on return.
    if (stream) {
      return {};
    }
    last = stream.error();
    sleep(kPingPause);
  }
  return base::Fail(last);
}

std::string versionText(const VersionType& version) {
  return std::to_string(version.Major) + "." + std::to_string(version.Minor) +
         "." + std::to_string(version.Build);
}

}  // namespace

int Start(Plugin& plugin, const std::vector<std::string>& args_after_program,
          std::ostream& out) {
  return Start(plugin, args_after_program, out,
               [](std::chrono::milliseconds pause) {
                 std::this_thread::sleep_for(pause);
               });
}

int Start(Plugin& plugin, const std::vector<std::string>& args_after_program,
          std::ostream& out,
          const std::function<void(std::chrono::milliseconds)>& sleep) {
  if (args_after_program.empty()) {
    out << "This cf CLI plugin is not intended to be run on its own\n\n";
    return 1;
  }
  const std::string& port = args_after_program[0];
  if (auto reachable = ping(port, sleep); !reachable) {
    out << base::OutsideText{reachable.error().message()} << '\n';
    return 1;
  }

  Connection connection(port);
  const PluginMetadata metadata = plugin.GetMetadata();
  // Exactly two arguments, port included; with a third one "SendMetadata" goes to Run like any
  // other word.
  if (args_after_program.size() == 2 &&
      args_after_program[1] == "SendMetadata") {
    auto accepted = connection.SetPluginMetadata(metadata);
    if (!accepted) {
      out << base::OutsideText{accepted.error().message()} << '\n';
      return 1;
    }
    // A refusal by the host prints nothing and shows only in the status.
    return *accepted ? 0 : 1;
  }

  const VersionType& minimum = metadata.MinCliVersion;
  // 0.0.0 means no minimum; one nonzero part is enough to ask the host.
  if (minimum.Major != 0 || minimum.Minor != 0 || minimum.Build != 0) {
    const std::string version = versionText(minimum);
    auto recent = connection.IsMinCliVersion(version);
    if (!recent) {
      out << base::OutsideText{recent.error().message()} << '\n';
      return 1;
    }
    if (!*recent) {
      out << "Minimum CLI version " << version
          << " is required to run this plugin command\n\n";
      // The host's library ends with 0 here; a refusal must not read as
      // success to whoever started us.
      return 1;
    }
  }
  // Drops the port. The list is not empty here, so begin() + 1 is valid; a lone port gives Run an
  // empty list.
  const std::vector<std::string> args(args_after_program.begin() + 1,
                                      args_after_program.end());
  return plugin.Run(connection, args);
}

}  // namespace cfplugin
