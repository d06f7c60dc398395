/*
 * Builds each help screen as one string and decides which built-in flags and commands a level
 * lists or accepts. A screen is put together section by section with tabs between names and their
 * texts, and AlignTabs turns the tabs into blanks as the last step. CommandFlags, GroupFlags and
 * GroupCommands give what is listed; ParsedFlags and DispatchedCommands start from those and add
 * the help entries that a hidden level does not list.
 */
#include "platform/cli/help.hpp"

#include "platform/base/format.hpp"
#include "platform/cli/tabwriter.hpp"

namespace cli {

namespace {

std::string joinedNames(const Command& command) {
  std::string names = command.name;
  for (const std::string& alias : command.aliases) {
    names += ", ";
    names += alias;
  }
  return names;
}

void appendNameLine(std::string& out, const std::string& name,
                    const std::string& usage) {
  out += "NAME:\n   ";
  out += name;
  if (!usage.empty()) {
    out += " - ";
    out += usage;
  }
}

void appendCommandList(std::string& out, const std::vector<Command>& commands) {
  std::string lines;
  for (const Command& command : commands) {
    if (!command.hidden) {
      lines += "\n     " + joinedNames(command) + "\t" + command.usage;
    }
  }
  // The heading is written only when a visible command was found, so a level whose commands are
  // all hidden shows no empty section.
  if (!lines.empty()) {
    out += "\n\nCOMMANDS:";
    out += lines;
  }
}

void appendFlagList(std::string& out, const char* title,
                    const std::vector<Flag>& flags) {
  if (flags.empty()) {
    return;
  }
  // The empty line and the title hold no tab, which ends the column block in AlignTabs. Commands
  // and options therefore get separate column widths.
  out += "\n\n";
  out += title;
  for (const Flag& flag : flags) {
    out += "\n   ";
    out += FlagHelpLine(flag);
  }
}

void appendArgsUsage(std::string& out, const Command& command) {
  out += ' ';
  out += command.args_usage.empty() ? "[arguments...]" : command.args_usage;
}

std::string commandHelpText(const std::string& help_name,
                            const Command& command) {
  const std::vector<Flag> flags = CommandFlags(command);
  std::string out;
  appendNameLine(out, help_name, command.usage);
  out += "\n\nUSAGE:\n   " + help_name;
  if (!flags.empty()) {
    out += " [command options]";
  }
  appendArgsUsage(out, command);
  appendFlagList(out, "OPTIONS:", flags);
  out += '\n';
  return AlignTabs(out);
}

std::string groupHelpText(const App& app, const std::string& help_name,
                          const Command& group) {
  const std::vector<Flag> flags = GroupFlags(app, group);
  std::string out;
  appendNameLine(out, help_name, group.usage);
  out += "\n\nUSAGE:\n   " + help_name + " command";
  if (!flags.empty()) {
    out += " [command options]";
  }
  appendArgsUsage(out, group);
  appendCommandList(out, GroupCommands(group));
  appendFlagList(out, "OPTIONS:", flags);
  out += '\n';
  return AlignTabs(out);
}

}  // namespace

Flag HelpFlag() {
  return BoolFlag{"help, h", "show help"};
}

Flag VersionFlag() {
  return BoolFlag{"version, v", "print the version"};
}

std::vector<Flag> CommandFlags(const Command& command) {
  std::vector<Flag> flags = command.flags;
  if (!command.hidden) {
    flags.push_back(HelpFlag());
  }
  return flags;
}

std::vector<Flag> GroupFlags(const App& app, const Command& group) {
  std::vector<Flag> flags = CommandFlags(group);
  for (const Flag& flag : app.flags) {
    // The flag comes from the application's own list, so groups show no version flag when the
    // application has none.
    if (FlagHasName(flag, "version")) {
      flags.push_back(flag);
      break;
    }
  }
  return flags;
}

std::vector<Command> GroupCommands(const Command& group) {
  std::vector<Command> commands = group.subcommands;
  if (group.hidden) {
    return commands;
  }
  for (const Command& command : commands) {
    if (command.HasName("help")) {
      return commands;
    }
  }
  commands.push_back(HelpCommand());
  return commands;
}

std::vector<Flag> ParsedFlags(const App& app, const Command& command) {
  std::vector<Flag> flags = command.subcommands.empty()
                                ? CommandFlags(command)
                                : GroupFlags(app, command);
  // CommandFlags leaves the help flag out for a hidden command, so it is added here to be
  // understood all the same. For a hidden group it then stands after the version flag instead of
  // before it.
  if (command.hidden) {
    flags.push_back(HelpFlag());
  }
  return flags;
}

std::vector<Command> DispatchedCommands(const Command& group) {
  std::vector<Command> commands = GroupCommands(group);
  // Only a hidden group can still lack a help command here, as GroupCommands has added one for the
  // others.
  for (const Command& command : commands) {
    if (command.HasName("help")) {
      return commands;
    }
  }
  commands.push_back(HelpCommand());
  return commands;
}

std::string UnexpectedArguments(const Command& command,
                                const std::vector<std::string>& args) {
  // `args` must hold more words than `taken`, or the unsigned subtraction below gives no useful
  // count. With max_args 1 and the words a, -s and b, `taken` is 1 and the sentence names "-s" and
  // "b" in the plural. If args_usage is "<sid>", it goes on with "; options go before the sid".
  const std::size_t taken =
      command.max_args > 0 ? static_cast<std::size_t>(command.max_args) : 0;
  std::string sentence =
      args.size() - taken == 1 ? "unexpected argument" : "unexpected arguments";
  bool option = false;
  for (std::size_t i = taken; i < args.size(); ++i) {
    sentence += ' ';
    sentence += base::Quote(args[i]);
    option = option || args[i].starts_with('-');
  }
  // Options after the argument are taken for arguments; say where they go.
  if (option && taken > 0 && !command.args_usage.empty()) {
    std::string_view named = command.args_usage;
    if (named.starts_with('<') && named.ends_with('>')) {
      named = named.substr(1, named.size() - 2);
    }
    sentence += "; options go before the ";
    sentence += named;
  }
  return sentence;
}

std::string AppHelpText(const App& app) {
  std::string out;
  appendNameLine(out, app.name, app.usage);
  out += "\n\nUSAGE:\n   " + app.help_name;
  if (!app.flags.empty()) {
    out += " [global options]";
  }
  if (!app.commands.empty()) {
    out += " command [command options]";
  }
  out += " [arguments...]";
  if (!app.version.empty()) {
    out += "\n\nVERSION:\n   " + app.version;
  }
  // Nothing built in is added at this level: commands and flags are listed as `app` holds them.
  appendCommandList(out, app.commands);
  appendFlagList(out, "GLOBAL OPTIONS:", app.flags);
  out += '\n';
  return AlignTabs(out);
}

std::string HelpText(const App& app, const std::string& help_name,
                     const Command& command) {
  return command.subcommands.empty() ? commandHelpText(help_name, command)
                                     : groupHelpText(app, help_name, command);
}

}  // namespace cli
