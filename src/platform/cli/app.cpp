/*
 * Turns the words of a command line into one action call and an exit status. Run drops the program
 * name and enters runLevel for the application; runLevel parses that level's flags, answers help
 * and version requests, then either calls itself for a group or hands over to runCommand. Each
 * level keeps its Context on the stack with a pointer to its parent's, so a context must not be
 * kept after its action returns. Failures are values that ReportFailure turns into output and a
 * status.
 */
#include "platform/cli/app.hpp"

#include <utility>

#include "platform/cli/help.hpp"

namespace cli {

bool Command::HasName(std::string_view candidate) const {
  if (name == candidate) {
    return true;
  }
  for (const std::string& alias : aliases) {
    if (alias == candidate) {
      return true;
    }
  }
  return false;
}

Command HelpCommand() {
  Command help;
  help.name = "help";
  help.aliases = {"h"};
  help.usage = "Shows a list of commands or help for one command";
  help.args_usage = "[command]";
  // The help command speaks about the level it was found in, not itself.
  help.action = [](Context& context) {
    // The context belongs to the help command itself, so its parent is the application or group
    // whose commands are to be explained.
    const Context* level = context.parent();
    return ShowLevelHelp(level != nullptr ? *level : context, context.Args());
  };
  return help;
}

// Shared by the help command and by levels without an action. Only the first word is looked up:
// {"foo", "bar"} with no such command fails with "No help topic for 'foo'" and status 3.
MaybeFailure ShowLevelHelp(const Context& level,
                           const std::vector<std::string>& args) {
  if (args.empty()) {
    level.ShowHelp();
    return std::nullopt;
  }
  if (!level.ShowCommandHelp(args.front())) {
    return Failure::Message("No help topic for '" + args.front() + "'")
        .Status(3);
  }
  return std::nullopt;
}

// The three stream getters follow the application's pointers at each call, so a replaced stream
// takes effect at once; the pointers must not be null.
std::ostream& Context::Out() const {
  return *app_->writer;
}
std::ostream& Context::Err() const {
  return *app_->err_writer;
}
std::istream& Context::In() const {
  return *app_->reader;
}

void Context::ShowHelp() const {
  std::ostream& out = *app_->writer;
  switch (level_) {
    case Level::kApp:
      app_->ShowAppHelp(out);
      break;
    case Level::kGroup:
    case Level::kCommand:
      out << HelpText(*app_, help_name_, *command_);
      break;
  }
}

bool Context::ShowCommandHelp(std::string_view name) const {
  switch (level_) {
    case Level::kApp:
      return app_->ShowCommandHelp(*app_->writer, name);
    case Level::kGroup:
      for (const Command& command : GroupCommands(*command_)) {
        if (command.HasName(name)) {
          *app_->writer << HelpText(*app_, help_name_ + " " + command.name,
                                    command);
          return true;
        }
      }
      return false;
    // A command without sub-commands has nothing below it to look up.
    case Level::kCommand:
      return false;
  }
  return false;
}

void App::Setup() {
  if (did_setup_) {
    return;
  }
  // Set before the lists are touched, so a Run started from inside an action adds nothing more.
  did_setup_ = true;
  if (FindCommand("help") == nullptr) {
    commands.push_back(HelpCommand());
  }
  for (const Flag& flag : {HelpFlag(), VersionFlag()}) {
    bool present = false;
    for (const Flag& existing : flags) {
      // Only the built-in flag's first name is compared, so an existing flag that shares just the
      // short name does not keep the built-in one out.
      present = present || FlagHasName(existing, FlagNames(flag).front());
    }
    if (!present) {
      flags.push_back(flag);
    }
  }
}

int App::Run(const std::vector<std::string>& args) {
  Setup();
  std::vector<std::string> words;
  // An empty `args` is treated like a bare program name; stepping past the first element would be
  // undefined there.
  if (args.size() > 1) {
    words.assign(args.begin() + 1, args.end());
  }
  return runLevel(nullptr, nullptr, words);
}

// `parent` and `group` are both null for the application and both set for a group, whose help name
// is built from the parent's.
int App::runLevel(const Context* parent, const Command* group,
                  const std::vector<std::string>& words) {
  Context context;
  context.app_ = this;
  context.parent_ = parent;
  // Copies, because an action may change the tree while it runs.
  std::vector<Command> level_commands;
  Action level_action;
  if (group == nullptr) {
    context.level_ = Context::Level::kApp;
    context.help_name_ = help_name;
    context.flags_ = FlagSet(flags);
    level_commands = commands;
    level_action = action;
  } else {
    context.level_ = Context::Level::kGroup;
    // Points into the caller's level_commands copy, which stays alive until this call returns.
    context.command_ = group;
    context.help_name_ = parent->help_name_ + " " + group->name;
    context.flags_ = FlagSet(ParsedFlags(*this, *group));
    level_commands = DispatchedCommands(*group);
    level_action = group->action;
  }

  // Stops at the first positional word so that later flags are left for the command: {"create",
  // "-y"} stays whole in args_, and "-y" is passed on as `rest`.
  auto parsed = context.flags_.Parse(words, FlagSet::Mode::kStopAtArgument);
  if (!parsed) {
    *writer << "Incorrect Usage. " << parsed.error().message() << "\n\n";
    context.ShowHelp();
    return 1;
  }
  context.args_ = std::move(*parsed);
  // Help wins over version, and both win over a command named after them.
  if (context.Bool("help")) {
    context.ShowHelp();
    return 0;
  }
  if (context.Bool("version")) {
    ShowVersion(*writer);
    return 0;
  }

  if (!context.args_.empty()) {
    for (const Command& command : level_commands) {
      if (!command.HasName(context.args_.front())) {
        continue;
      }
      const std::vector<std::string> rest(context.args_.begin() + 1,
                                          context.args_.end());
      return command.subcommands.empty() ? runCommand(context, command, rest)
                                         : runLevel(&context, &command, rest);
    }
  }
  // Reached when no word was given or none matched. Without an action, no word shows the help and
  // an unknown one fails with status 3; with an action, the unmatched words become its arguments.
  if (!level_action) {
    return ReportFailure(ShowLevelHelp(context, context.args_), *writer,
                         *err_writer);
  }
  const MaybeFailure failure = level_action(context);
  return ReportFailure(failure, *writer, *err_writer);
}

int App::runCommand(const Context& parent, const Command& command,
                    const std::vector<std::string>& words) {
  Context context;
  context.app_ = this;
  context.parent_ = &parent;
  context.level_ = Context::Level::kCommand;
  context.command_ = &command;
  context.help_name_ = parent.help_name_ + " " + command.name;
  context.flags_ = FlagSet(ParsedFlags(*this, command));

  // Unlike at the outer levels, flags may also follow positional arguments, as no further command
  // has to receive them.
  auto parsed = context.flags_.Parse(words, FlagSet::Mode::kInterleaved);
  if (!parsed) {
    *writer << "Incorrect Usage: " << parsed.error().message() << "\n\n";
    context.ShowHelp();
    return 1;
  }
  context.args_ = std::move(*parsed);
  // Comes before the check and the argument count, so asking for help works however wrong the
  // other words are.
  if (context.Bool("help") || !command.action) {
    context.ShowHelp();
    return 0;
  }
  if (command.check) {
    if (MaybeFailure failure = command.check(context)) {
      return ReportFailure(failure, *writer, *err_writer);
    }
  }
  // With max_args 1, two arguments are a usage error and return 1; with 0, only an empty list
  // passes.
  if (command.max_args >= 0 &&
      context.args_.size() > static_cast<std::size_t>(command.max_args)) {
    *writer << "Incorrect Usage: "
            << UnexpectedArguments(command, context.args_) << "\n\n";
    context.ShowHelp();
    return 1;
  }
  const MaybeFailure failure = command.action(context);
  return ReportFailure(failure, *writer, *err_writer);
}

void App::ShowAppHelp(std::ostream& out) const {
  out << AppHelpText(*this);
}

bool App::ShowCommandHelp(std::ostream& out,
                          std::string_view command_name) const {
  const Command* command = FindCommand(command_name);
  if (command == nullptr) {
    return false;
  }
  // Uses the registered name, so a lookup by alias still shows the full command name.
  out << HelpText(*this, help_name + " " + command->name, *command);
  return true;
}

void App::ShowVersion(std::ostream& out) const {
  out << name << " version " << version << '\n';
}

// The first match in registration order wins. The pointer leads into `commands` and may dangle
// once that list changes.
const Command* App::FindCommand(std::string_view command_name) const {
  for (const Command& command : commands) {
    if (command.HasName(command_name)) {
      return &command;
    }
  }
  return nullptr;
}

}  // namespace cli
