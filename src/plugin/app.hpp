#pragma once
// The plug-in's side of the host life cycle: the application object that
// holds the command tree, the metadata the host installs, and `Run`, which
// checks the target and dispatches the user's words.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cfplugin/start.hpp"
#include "platform/cli/app.hpp"

namespace plugin {

// The one application object. Created with the framework's defaults on first
// use; never destroyed.
cli::App& MainApp();
// Held while commands are appended to `MainApp`.
std::mutex& MainAppMutex();
// Appends `commands`, in order, after those already registered.
void MainAppCommandsAppend(std::vector<cli::Command> commands);

struct Version {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t build = 0;
  friend bool operator==(const Version&, const Version&) = default;
};

// The first three "."-separated parts of `text` as decimal integers (a part
// that is no integer counts as 0); all zeros when there are fewer than three.
Version ParseVersion(std::string_view text);

// The application help as the framework writes it, from the usage line to
// its end: the usage text of the metadata.
std::string Usage();

// Runs the start-up steps that precede the host connection layer, in order:
// catalogues, `MainApp`, debugging switch, locale, `register_commands`
// (which appends the command table to `MainApp`; its usage texts are
// translated, so it comes after the locale), name, usage and version.
void StartUp(const std::function<void()>& register_commands);

class LoggingPlugin final : public cfplugin::Plugin {
 public:
  cfplugin::PluginMetadata GetMetadata() override;
  int Run(cfplugin::Connection& connection,
          const std::vector<std::string>& args) override;
};

}  // namespace plugin
