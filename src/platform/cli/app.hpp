#pragma once
// The command framework: an application with a tree of commands, groups of
// sub-commands and hidden commands, Go-style flags, generated help, a built-in
// help command, help and version flags, and failure values that become output
// and an exit status. `App::Run` parses the words of one command line, calls
// one action and returns the exit status; it never exits the process.

#include <cstdint>
#include <functional>
#include <iostream>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/failure.hpp"
#include "platform/cli/flag.hpp"

namespace cli {

class App;
struct Command;

// What an action sees: the positional arguments and the flag values of the
// command (or group, or application) it runs for.
class Context {
 public:
  const std::vector<std::string>& Args() const { return args_; }
  // Flag values by any of the flag's names, from this level's own flags only;
  // "", false or 0 when the level has no such flag.
  std::string String(std::string_view name) const {
    return flags_.String(name);
  }
  bool Bool(std::string_view name) const { return flags_.Bool(name); }
  int64_t Int64(std::string_view name) const { return flags_.Int64(name); }
  // True when the flag was given on the command line.
  bool IsSet(std::string_view name) const { return flags_.IsSet(name); }

  // Where the command writes its output and its own messages, and reads
  // the user's answers: the application's streams.
  std::ostream& Out() const;
  std::ostream& Err() const;
  std::istream& In() const;

  App& app() const { return *app_; }
  // The level this one was reached from; null for the application.
  const Context* parent() const { return parent_; }
  // "cf logging session create" for that sub-command; the application's help
  // name at the application level.
  const std::string& HelpName() const { return help_name_; }

  // Writes the help of this level to the application's writer: the
  // application help, a group's help or a command's help.
  void ShowHelp() const;
  // Writes the help of the command called `name` (name or alias) among the
  // commands of this level, which must be the application or a group. Returns
  // false, writing nothing, when there is no such command.
  bool ShowCommandHelp(std::string_view name) const;

 private:
  friend class App;
  Context() = default;

  enum class Level { kApp, kGroup, kCommand };

  App* app_ = nullptr;
  const Context* parent_ = nullptr;
  Level level_ = Level::kApp;
  const Command* command_ = nullptr;  // Null at the application level.
  std::string help_name_;
  FlagSet flags_;
  std::vector<std::string> args_;
};

using Action = std::function<MaybeFailure(Context&)>;

struct Command {
  // Every member has a default initialiser, so designated initialisers may
  // name only the members they need.
  std::string name{};
  std::vector<std::string> aliases{};
  std::string usage{};       // Shown as it stands; callers translate it.
  std::string args_usage{};  // "<session id>", "[command]" or "".
  std::vector<Flag> flags{};
  // A command with sub-commands is a group: options before the first
  // positional word belong to the group, which names the sub-command to run.
  std::vector<Command> subcommands{};
  // For a group, what runs when no sub-command is named; empty shows the
  // group's help, or "No help topic" for a word that is no sub-command.
  Action action{};
  // Left out of help listings, its help flag (or, for a group, its help
  // command) unlisted too; runs normally when named, and shows its help
  // when asked.
  bool hidden = false;
  // The most positional arguments the command takes; more are a usage
  // error. Negative: any number.
  int max_args = -1;
  // Runs before the arguments are counted and before `action`: flag checks
  // whose message explains a stray argument better than a usage error does
  // (a flag that took the next option for its value leaves that option's
  // value behind as an argument).
  Action check{};

  bool HasName(std::string_view candidate) const;
};

class App {
 public:
  std::string name;
  std::string help_name;
  std::string usage;
  std::string version;
  std::ostream* writer = &std::cout;      // Help, Incorrect Usage, version.
  std::ostream* err_writer = &std::cerr;  // Failure texts and messages.
  std::istream* reader = &std::cin;       // Answers to questions.
  std::vector<Command> commands;
  std::vector<Flag> flags;  // Global flags, before the command name.
  // Runs when no command is named; empty shows the application help, or
  // "No help topic" (exit status 3) for a word that is no command.
  Action action;

  // Appends the built-in help command (name "help", alias "h") and the global
  // flags "help, h" and "version, v", each unless one of that name is already
  // there. Takes effect on the first call only.
  void Setup();

  // Runs the command line `args`, of which args[0] is the program name, after
  // `Setup`. Writes help, usage errors and failure texts and returns the exit
  // status: 0 on success or help, 1 for usage errors and failures (or the
  // status of an exit error), 3 for a word that is no command. May be called
  // again from inside an action.
  int Run(const std::vector<std::string>& args);

  // Help renderers; they show what is registered, so call `Setup` first to
  // include the built-in help command and global flags.
  void ShowAppHelp(std::ostream& out) const;
  // The help of the top-level command `command_name` (name or alias): a
  // group's help for a group. Returns false, writing nothing, without one.
  bool ShowCommandHelp(std::ostream& out, std::string_view command_name) const;
  // "<name> version <version>" and a line end.
  void ShowVersion(std::ostream& out) const;

  // The command called `command_name` (name or alias), or null.
  const Command* FindCommand(std::string_view command_name) const;

 private:
  // Runs the application (`group` null) or a group on `words`, the words
  // after its name.
  int runLevel(const Context* parent, const Command* group,
               const std::vector<std::string>& words);
  // Runs a command without sub-commands on `words`.
  int runCommand(const Context& parent, const Command& command,
                 const std::vector<std::string>& words);

  bool did_setup_ = false;
};

}  // namespace cli
