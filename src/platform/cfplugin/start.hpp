#pragma once
// The start of a plug-in process: what the host's plug-in library does with
// the process arguments before the plug-in's own code runs (reachability
// check, metadata at install, minimum host version), then the hand-over to
// the plug-in.

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/cfplugin/connection.hpp"
#include "platform/cfplugin/records.hpp"

namespace cfplugin {

class Plugin {
 public:
  virtual ~Plugin() = default;
  // The record sent at install; asked once on every start past the
  // reachability check.
  virtual PluginMetadata GetMetadata() = 0;
  // Runs the command line `args` (the arguments after the port). Returns the
  // process exit status.
  virtual int Run(Connection& connection,
                  const std::vector<std::string>& args) = 0;
};

// Runs the start sequence for `args_after_program` (port first) and returns
// the process exit status. Messages go to `out`, the standard output in
// production; the host's error texts among them are written as
// `base::OutsideText`. When the host reports a version older than the
// plug-in needs, the message is printed and the status is 1.
int Start(Plugin& plugin, const std::vector<std::string>& args_after_program,
          std::ostream& out);

// As above, pausing with `sleep` after each failed reachability attempt.
int Start(Plugin& plugin, const std::vector<std::string>& args_after_program,
          std::ostream& out,
          const std::function<void(std::chrono::milliseconds)>& sleep);

}  // namespace cfplugin
