/*
 * Connects the command-line application to the host that loads the plug-in. Start-up fills one
 * shared application object; the metadata is then drawn from its version and its rendered help,
 * and a run dispatches the user's words through it. Start-up therefore has to come before both.
 * During a run the host connection is published globally, so command handlers can reach it without
 * being handed it.
 */
#include "plugin/app.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

#include "platform/base/ascii.hpp"
#include "plugin/i18n.hpp"
#include "plugin/target.hpp"
#include "plugin/version.hpp"

namespace plugin {
namespace {

constexpr const char* kPluginName = "Velor-Logging";
constexpr Version kMinCliVersion{6, 7, 0};

// What the command handlers may ask of the host, over the connection that
// `Run` was given.
class HostTarget final : public CliConnection {
 public:
  explicit HostTarget(cfplugin::Connection& connection)
      : connection_(connection) {}

  base::Result<std::string> AccessToken() override {
    return connection_.AccessToken();
  }
  base::Result<std::string> ApiEndpoint() override {
    return connection_.ApiEndpoint();
  }
  base::Result<std::string> GetCurrentOrgGuid() override {
    // A failed lookup passes its error on unchanged; the guid is read only once the result is
    // known to hold an organization.
    auto org = connection_.GetCurrentOrg();
    if (!org) {
      return base::Fail(org.error());
    }
    return org->OrganizationFields.Guid;
  }
  base::Result<std::string> GetCurrentSpaceGuid() override {
    auto space = connection_.GetCurrentSpace();
    if (!space) {
      return base::Fail(space.error());
    }
    return space->SpaceFields.Guid;
  }
  base::Result<bool> HasAPIEndpoint() override {
    return connection_.HasAPIEndpoint();
  }

 private:
  cfplugin::Connection& connection_;
};

// The connection belongs to the host layer; the saved view must not outlive
// the `Run` that received it.
class SavedConnection {
 public:
  explicit SavedConnection(cfplugin::Connection& connection) {
    SetMainCliConnection(std::make_unique<HostTarget>(connection));
  }
  // Runs on every way out of the scope, so no later code finds a view of a connection that is
  // gone. Copying is deleted because the first copy destroyed would clear the view while the other
  // still needed it.
  ~SavedConnection() { SetMainCliConnection(nullptr); }
  SavedConnection(const SavedConnection&) = delete;
  SavedConnection& operator=(const SavedConnection&) = delete;
};

bool isHelpCommand(const cli::Command& command) {
  if (command.name == "help") {
    return true;
  }
  for (const std::string& alias : command.aliases) {
    if (alias == "help") {
      return true;
    }
  }
  return false;
}

// `cf logging help <name> <more>` behaves as `cf logging <name> --help
// <more>`, so that help on a sub-command of a group reaches the group.
cli::Action wrapHelp(cli::Action replaced) {
  return [replaced =
              std::move(replaced)](cli::Context& context) -> cli::MaybeFailure {
    const std::vector<std::string>& args = context.Args();
    std::string first = args.empty() ? std::string() : args.front();
    if (first.empty()) {
      // Without a word to look up, the command's own action runs; a command that had none yields a
      // default result.
      return replaced ? replaced(context) : cli::MaybeFailure();
    }
    std::vector<std::string> words;
    // Asking for help on help shows the application help instead of sending "help" back into this
    // same action.
    if (first == "help") {
      words = {"logging", "--help"};
    } else {
      words = {"logging", first, "--help"};
      // The remaining words follow the flag: "help group sub" is run as "logging group --help
      // sub".
      words.insert(words.end(), args.begin() + 1, args.end());
    }
    return cli::FailureFromStatus(MainApp().Run(words));
  };
}

int64_t parseIntOrZero(std::string_view text) {
  int64_t value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole part has to be consumed, as the conversion stops quietly at the first non-digit:
  // "7rc" would otherwise count as 7. Empty and overflowing parts end here as 0 too.
  if (error != std::errc() || end != text.data() + text.size()) {
    return 0;
  }
  return value;
}

cfplugin::VersionType toWire(const Version& version) {
  cfplugin::VersionType wire;
  wire.Major = version.major;
  wire.Minor = version.minor;
  wire.Build = version.build;
  return wire;
}

}  // namespace

cli::App& MainApp() {
  // Left allocated on purpose, so code that runs during static destruction can still use it.
  static auto* app = new cli::App();
  return *app;
}

std::mutex& MainAppMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

void MainAppCommandsAppend(std::vector<cli::Command> commands) {
  std::lock_guard<std::mutex> lock(MainAppMutex());
  auto& list = MainApp().commands;
  for (cli::Command& command : commands) {
    list.push_back(std::move(command));
  }
}

Version ParseVersion(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
  // "6.7" has two parts and gives all zeros, "1.x.3" gives 1, 0, 3, and a fourth part is ignored.
  if (parts.size() < 3) {
    return {};
  }
  return {parseIntOrZero(parts[0]), parseIntOrZero(parts[1]),
          parseIntOrZero(parts[2])};
}

std::string Usage() {
  cli::App& app = MainApp();
  std::ostringstream buffer;
  std::ostream* remembered = app.writer;
  // The help is captured by lending the application a local buffer as its writer. The earlier
  // writer must be back in place before the buffer goes out of scope.
  app.writer = &buffer;
  (void)app.Run({"logging", "--help"});
  app.writer = remembered;

  std::string help = buffer.str();
  constexpr std::string_view kMarker = "USAGE:";
  // The last marker counts, so any earlier text containing the same word is dropped along with the
  // heading.
  auto at = help.rfind(kMarker);
  if (at == std::string::npos) {
    return {};
  }
  std::string_view rest(help);
  // The extra 1 skips the character after the marker. The minimum keeps the cut in range when the
  // marker ends the output: found at 10 in 16 characters, the sum of 17 is held to 16.
  rest.remove_prefix(std::min(rest.size(), at + kMarker.size() + 1));
  return std::string(base::TrimSpace(rest));
}

void StartUp(const std::function<void()>& register_commands) {
  BindDefaultLocale();
  (void)MainApp();
  CheckDebuging();
  SelectLocale();
  register_commands();
  cli::App& app = MainApp();
  app.name = "cf logging";
  app.help_name = "cf logging";
  app.usage = T("logging management");
  app.version = kVersion;
}

cfplugin::PluginMetadata LoggingPlugin::GetMetadata() {
  cfplugin::PluginMetadata metadata;
  metadata.Name = kPluginName;
  // Read from the application object, so the host is told the same version that start-up stored
  // there.
  metadata.Version = toWire(ParseVersion(MainApp().version));
  metadata.MinCliVersion = toWire(kMinCliVersion);
  cfplugin::Command command;
  command.Name = "logging";
  command.HelpText = "Velor Logging plug-in";
  command.UsageDetails.Usage = Usage();
  metadata.Commands.push_back(std::move(command));
  return metadata;
}

int LoggingPlugin::Run(cfplugin::Connection& connection,
                       const std::vector<std::string>& args) {
  // The uninstall notice is answered before the target check, so removing the plug-in never
  // prompts for a log-in.
  if (args.size() == 1 && args[0] == "CLI-MESSAGE-UNINSTALL") {
    std::cout << T("Bye...") << "\n" << std::flush;
    return 0;
  }

  auto has_space = connection.HasSpace();
  // A failed query is treated like a missing space.
  if (!has_space || !*has_space) {
    // The host takes the first word as its command name, so the list names
    // the log-in command alone. The outcome is the host's business: the
    // command runs either way and reports what it gets.
    (void)connection.CliCommand({"login"}, /*silently=*/false);
  }

  // Declared ahead of the dispatch and kept to the end of the function, so the view exists for as
  // long as handlers run.
  SavedConnection saved(connection);
  cli::App& app = MainApp();
  app.Setup();
  for (cli::Command& command : app.commands) {
    if (isHelpCommand(command)) {
      // A further run in the same process wraps the action again. That changes nothing: with a
      // word the outermost layer answers, and without one each layer falls through to the original
      // action.
      command.action = wrapHelp(std::move(command.action));
    }
  }
  return app.Run(args);
}

}  // namespace plugin
