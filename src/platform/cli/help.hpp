#pragma once
// The help screens of the framework and the built-in help parts they list:
// the help and version flags, the help command, and the flags and commands a
// level has once those are added. Internal to the command framework.

#include <string>
#include <vector>

#include "platform/cli/app.hpp"

namespace cli {

Flag HelpFlag();
Flag VersionFlag();
// The built-in help command: with a word, the help of that command of the
// level it belongs to ("No help topic for '<word>'", exit status 3, when there
// is none); without, the help of that level.
Command HelpCommand();
// The action of a level (application or group) that names no sub-command:
// the same as the help command's, for the level itself.
MaybeFailure ShowLevelHelp(const Context& level,
                           const std::vector<std::string>& args);

// The flags of a command without sub-commands: its own, then the help flag
// unless it is hidden.
std::vector<Flag> CommandFlags(const Command& command);
// The flags of a group: its own, the help flag unless it is hidden, then the
// application's version flag.
std::vector<Flag> GroupFlags(const App& app, const Command& group);
// The sub-commands of a group, followed by a help command unless the group is
// hidden or has one.
std::vector<Command> GroupCommands(const Command& group);

// What a command or group understands, listed or not: its flags with the
// help flag, and for a group its sub-commands with the help command.
std::vector<Flag> ParsedFlags(const App& app, const Command& command);
std::vector<Command> DispatchedCommands(const Command& group);

// The usage error for the positional arguments `args` beyond what `command`
// takes: `unexpected argument "x"`, and where an option came after the
// argument, where options go.
std::string UnexpectedArguments(const Command& command,
                                const std::vector<std::string>& args);

std::string AppHelpText(const App& app);
// The help of `command` shown under `help_name`: a group's help for a group,
// the command help otherwise.
std::string HelpText(const App& app, const std::string& help_name,
                     const Command& command);

}  // namespace cli
