/*
 * Runs small command lines through `App::Run` and compares the exit status, the text on both
 * streams and what the action received. `Fixture` builds a fresh command tree for a case, points
 * the application at two string streams and gives its leaf commands an action that records the
 * call in `seen` and returns `result`. A test may change `result`, an action or a stream before it
 * calls `Run`, which clears the streams and adds the program name. The help texts are whole
 * expected outputs, so a change to the tree's names, usages, defaults or order must be made in
 * them too.
 */
#include "platform/cli/app.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/base/terminal_stream.hpp"
#include "platform/cli/help.hpp"

namespace cli {
namespace {

// A command tree shaped like the plug-in's: a visible group, a hidden group,
// hidden commands, and text, boolean and integer flags with aliases.
std::vector<Flag> filterFlags() {
  // Each name string lists the long name first and then the alias, and help shows them in that
  // order. Four commands share this list, and its defaults are quoted in `kStatusHelp` and
  // `kSessionCreateHelp`.
  return {
      StringFlag{"start, s",
                 "start date, UTC time value included in format YYYY-MM-DD",
                 "2017-06-02"},
      StringFlag{"end, e",
                 "end date, UTC time value included in format YYYY-MM-DD",
                 "2017-06-15"},
      StringFlag{"type, t", "log type, for example \"syslog\"", "*"},
      BoolFlag{"at-account-level, a",
               "include entire account (default: current space only)"},
  };
}

// Records what the last action saw.
struct Seen {
  // Stays empty until a leaf action runs, so an empty value after a run shows that no leaf action
  // was reached.
  std::string command;
  std::vector<std::string> args;
  // The full path, as in "cf logging session show". It is what tells apart two commands with the
  // same last name.
  std::string help_name;
};

// The leaf actions capture `this` and the application holds pointers to `out` and `err`, so a
// fixture must stay where it was built. A copy would still record into, and write to, the first
// one.
class Fixture {
 public:
  Fixture() {
    app.name = "cf logging";
    app.help_name = "cf logging";
    app.usage = "logging management";
    app.version = "1.0.1";
    app.writer = &out;
    app.err_writer = &err;

    // This group gets no action of its own, so "session" alone shows its help and "session nosuch"
    // ends with status 3. Compare `quota` below.
    Command session{.name = "session", .usage = "manage sessions [Beta]"};
    session.subcommands = {
        leaf("create", "create a new session", "", filterFlags()),
        leaf("show", "show the status of a single session", "<session id>"),
        leaf("delete", "delete a session", "<session id>"),
        leaf("list", "list active sessions and their IDs", ""),
    };
    // A copy of the shared list, so the extra flag belongs to `status` alone and comes last in its
    // help, just before the help flag.
    std::vector<Flag> status_flags = filterFlags();
    status_flags.push_back(BoolFlag{
        "list-type-detail, l", "list the subtotal of log types for each day"});
    Command quota{.name = "quota", .usage = "logging quota", .hidden = true};
    quota.subcommands = {leaf("usage", "logging quota usage", "")};
    // With an action of its own the group accepts words that name no subcommand: "quota anything"
    // shows help and ends with 0 instead of reporting a missing help topic.
    quota.action = [](Context& context) -> MaybeFailure {
      context.ShowHelp();
      return std::nullopt;
    };

    // Tests reach into this list by position: the first entry must stay `auth` and the one at
    // index 3 `status`. The visible entries appear in `kAppHelp` in this order, and `SetsUpOnce`
    // counts these 11 plus the help command.
    app.commands = {
        leaf("auth", "get a logging token for sending logs", ""),
        session,
        leaf("download", "download logs [Beta]", "<session id>",
             {StringFlag{"output, o", "output file", "-"}}),
        leaf("status", "show the count, size, and type of logs per day", "",
             status_flags),
        takes(1, hidden(leaf("restore", "restore logs", "<session id>"))),
        hidden(leaf("usage", "logging brimstore usage", "")),
        leaf("option", "logging options such as log retention", "",
             {Int64Flag{"retention, r", "retention days", 30},
              BoolFlag{"at-account-level, a", "at account level or not"}}),
        hidden(leaf("discard", "discard logs", "", filterFlags())),
        leaf("delete", "delete retained logs from Velor Object Storage", "",
             filterFlags()),
        quota,
        hidden(leaf("stream", "stream logs [Beta]", "<session id>",
                    {StringFlag{"output, o", "output file", "-"},
                     BoolFlag{"gzip", "gzip compressed stream"}})),
    };
  }

  // Runs the words after the program name.
  int Run(std::vector<std::string> words) {
    // The application expects the program name as the first word. `words` is a copy, so the
    // caller's case table keeps its own words for later use.
    words.insert(words.begin(), "logging");
    // Clearing both streams lets a second run on one fixture be compared by itself. `seen` is not
    // cleared.
    out.str("");
    err.str("");
    return app.Run(words);
  }

  App app;
  std::ostringstream out;
  std::ostringstream err;
  Seen seen;
  MaybeFailure result;  // What every action returns.

 private:
  // Builds a command whose action only records and returns `result`. Without `takes` it sets no
  // argument limit, which is why `status` can be run with two arguments.
  Command leaf(std::string name, std::string usage, std::string args_usage,
               std::vector<Flag> flags = {}) {
    Command command{.name = std::move(name),
                    .usage = std::move(usage),
                    .args_usage = std::move(args_usage),
                    .flags = std::move(flags)};
    // The name is read from `command` because the parameter has already been moved from. `result`
    // is read through `this` when the action runs, so a test can set it after the fixture is
    // built.
    command.action = [this, path = command.name](Context& context) {
      seen = {path, context.Args(), context.HelpName()};
      return result;
    };
    return command;
  }
  // Takes and returns the command by value, so it can wrap `leaf` and be wrapped by `hidden`
  // inside the initializer list.
  static Command takes(int max_args, Command command) {
    command.max_args = max_args;
    return command;
  }
  static Command hidden(Command command) {
    command.hidden = true;
    return command;
  }
};

// The five hidden commands are absent, and the help command that setup adds comes last.
// Descriptions start two blanks after the longest visible name, "download", so a longer visible
// name would shift every row.
constexpr const char* kAppHelp = R"(NAME:
   cf logging - logging management

USAGE:
   cf logging [global options] command [command options] [arguments...]

VERSION:
   1.0.1

COMMANDS:
     auth      get a logging token for sending logs
     session   manage sessions [Beta]
     download  download logs [Beta]
     status    show the count, size, and type of logs per day
     option    logging options such as log retention
     delete    delete retained logs from Velor Object Storage
     help, h   Shows a list of commands or help for one command

GLOBAL OPTIONS:
   --help, -h     show help
   --version, -v  print the version
)";

// The command declares no argument usage, so the usage line falls back to "[arguments...]". Flags
// that take a value show "value" after each name, and the help flag is added after the command's
// own flags.
constexpr const char* kStatusHelp = R"txt(NAME:
   cf logging status - show the count, size, and type of logs per day

USAGE:
   cf logging status [command options] [arguments...]

OPTIONS:
   --start value, -s value  start date, UTC time value included in format YYYY-MM-DD (default: "2017-06-02")
   --end value, -e value    end date, UTC time value included in format YYYY-MM-DD (default: "2017-06-15")
   --type value, -t value   log type, for example "syslog" (default: "*")
   --at-account-level, -a   include entire account (default: current space only)
   --list-type-detail, -l   list the subtotal of log types for each day
   --help, -h               show help
)txt";

// A group's usage line has "command" before the options, and its listing gains a help entry after
// its own subcommands.
constexpr const char* kSessionHelp = R"(NAME:
   cf logging session - manage sessions [Beta]

USAGE:
   cf logging session command [command options] [arguments...]

COMMANDS:
     create   create a new session
     show     show the status of a single session
     delete   delete a session
     list     list active sessions and their IDs
     help, h  Shows a list of commands or help for one command

OPTIONS:
   --help, -h     show help
   --version, -v  print the version
)";

// The group is hidden, so its help lists neither the help command nor the help flag, though both
// still work when typed. The version flag remains, which keeps the options section in place.
constexpr const char* kQuotaHelp = R"(NAME:
   cf logging quota - logging quota

USAGE:
   cf logging quota command [command options] [arguments...]

COMMANDS:
     usage  logging quota usage

OPTIONS:
   --version, -v  print the version
)";

// A nested command shows its full path in the name and usage lines, and unlike its group it lists
// no version flag.
constexpr const char* kSessionCreateHelp = R"txt(NAME:
   cf logging session create - create a new session

USAGE:
   cf logging session create [command options] [arguments...]

OPTIONS:
   --start value, -s value  start date, UTC time value included in format YYYY-MM-DD (default: "2017-06-02")
   --end value, -e value    end date, UTC time value included in format YYYY-MM-DD (default: "2017-06-15")
   --type value, -t value   log type, for example "syslog" (default: "*")
   --at-account-level, -a   include entire account (default: current space only)
   --help, -h               show help
)txt";

// `restore` has no flags of its own and, being hidden, does not list the help flag. With nothing
// to show, both the options section and "[command options]" in the usage line drop out.
constexpr const char* kRestoreHelp = R"(NAME:
   cf logging restore - restore logs

USAGE:
   cf logging restore <session id>
)";

TEST(App, ShowsApplicationHelp) {
  // The last case puts the flag before a command name: it is then the application's own flag, and
  // the application's help wins over that of `status`.
  for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
           {}, {"help"}, {"h"}, {"--help"}, {"-h"}, {"--help", "status"}}) {
    Fixture f;
    // The first case has no words, and calling `front` on an empty vector is undefined, hence the
    // check.
    SCOPED_TRACE(words.empty() ? "(none)" : words.front());
    EXPECT_EQ(f.Run(words), 0);
    EXPECT_EQ(f.out.str(), kAppHelp);
    EXPECT_EQ(f.err.str(), "");
  }
}

TEST(App, ShowsCommandHelp) {
  struct Case {
    std::vector<std::string> words;
    const char* want;
  };
  // In the third case the help flag follows an argument and still counts, because a command's
  // options are read past its arguments. The "help stream" case shows that a hidden command lists
  // its own flags and leaves out only the help flag.
  const Case cases[] = {
      {{"status", "--help"}, kStatusHelp},
      {{"status", "-h"}, kStatusHelp},
      {{"status", "-a", "x", "--help"}, kStatusHelp},
      {{"help", "status"}, kStatusHelp},
      {{"h", "status"}, kStatusHelp},
      {{"session", "create", "--help"}, kSessionCreateHelp},
      {{"session", "help", "create"}, kSessionCreateHelp},
      {{"session", "h", "create"}, kSessionCreateHelp},
      {{"help", "restore"}, kRestoreHelp},
      {{"option", "-h"}, R"(NAME:
   cf logging option - logging options such as log retention

USAGE:
   cf logging option [command options] [arguments...]

OPTIONS:
   --retention value, -r value  retention days (default: 30)
   --at-account-level, -a       at account level or not
   --help, -h                   show help
)"},
      {{"download", "--help"}, R"txt(NAME:
   cf logging download - download logs [Beta]

USAGE:
   cf logging download [command options] <session id>

OPTIONS:
   --output value, -o value  output file (default: "-")
   --help, -h                show help
)txt"},
      {{"help", "stream"}, R"txt(NAME:
   cf logging stream - stream logs [Beta]

USAGE:
   cf logging stream [command options] <session id>

OPTIONS:
   --output value, -o value  output file (default: "-")
   --gzip                    gzip compressed stream
)txt"},
      {{"help", "help"}, R"(NAME:
   cf logging help - Shows a list of commands or help for one command

USAGE:
   cf logging help [command options] [command]

OPTIONS:
   --help, -h  show help
)"},
      {{"quota", "usage", "-h"}, R"(NAME:
   cf logging quota usage - logging quota usage

USAGE:
   cf logging quota usage [command options] [arguments...]

OPTIONS:
   --help, -h  show help
)"},
  };
  for (const Case& c : cases) {
    Fixture f;
    SCOPED_TRACE(c.words.front() + " " + c.words.back());
    EXPECT_EQ(f.Run(c.words), 0);
    EXPECT_EQ(f.out.str(), c.want);
    EXPECT_EQ(f.err.str(), "");
    // Asking for help must not run the command as well.
    EXPECT_EQ(f.seen.command, "");
  }
}

TEST(App, ShowsGroupHelp) {
  struct Case {
    std::vector<std::string> words;
    const char* want;
  };
  // In "session -h create" the flag stands before the subcommand, so it belongs to the group and
  // `create` is not looked at. "quota anything" gets its help from the group's action.
  const Case cases[] = {
      {{"session"}, kSessionHelp},
      {{"session", "--help"}, kSessionHelp},
      {{"session", "-h", "create"}, kSessionHelp},
      {{"session", "help"}, kSessionHelp},
      {{"help", "session"}, kSessionHelp},
      {{"quota"}, kQuotaHelp},
      {{"quota", "anything"}, kQuotaHelp},
      {{"help", "quota"}, kQuotaHelp},
  };
  for (const Case& c : cases) {
    Fixture f;
    SCOPED_TRACE(c.words.front() + " " + c.words.back());
    EXPECT_EQ(f.Run(c.words), 0);
    EXPECT_EQ(f.out.str(), c.want);
    EXPECT_EQ(f.err.str(), "");
  }
}

TEST(App, PrintsVersionLine) {
  // One dash and two mean the same for a long or a short name, and a boolean flag also accepts its
  // value after an equals sign.
  for (const char* flag : {"--version", "-v", "-version", "--v=true"}) {
    Fixture f;
    SCOPED_TRACE(flag);
    EXPECT_EQ(f.Run({flag}), 0);
    EXPECT_EQ(f.out.str(), "cf logging version 1.0.1\n");
    EXPECT_EQ(f.err.str(), "");
  }
}

TEST(App, ReportsIncorrectUsageWithTheLevelsHelp) {
  struct Case {
    std::vector<std::string> words;
    std::string want;
  };
  // The application and groups write "Incorrect Usage." with a full stop, while leaf commands
  // write a colon. Messages name a flag with one dash however it was typed, so "--help=maybe" is
  // reported as "-help". In the fourth case "--start" is the last word and has no value left to
  // take. `restore` allows one argument, so only "b" is reported.
  const Case cases[] = {
      {{"-x"},
       std::string("Incorrect Usage. flag provided but not defined: "
                   "-x\n\n") +
           kAppHelp},
      {{"--help=maybe", "status"},
       std::string("Incorrect Usage. invalid boolean value \"maybe\" for "
                   "-help: parse error\n\n") +
           kAppHelp},
      {{"status", "-x"},
       std::string("Incorrect Usage: flag provided but not defined: -x\n\n") +
           kStatusHelp},
      {{"status", "2017", "--start"},
       std::string("Incorrect Usage: flag needs an argument: -start\n\n") +
           kStatusHelp},
      {{"session", "create", "-a=maybe"},
       std::string("Incorrect Usage: invalid boolean value \"maybe\" for -a: "
                   "parse error\n\n") +
           kSessionCreateHelp},
      {{"session", "-a", "create"},
       std::string("Incorrect Usage. flag provided but not defined: -a\n\n") +
           kSessionHelp},
      {{"restore", "a", "b"},
       std::string("Incorrect Usage: unexpected argument \"b\"\n\n") +
           kRestoreHelp},

  };
  for (const Case& c : cases) {
    Fixture f;
    SCOPED_TRACE(c.words.front() + " " + c.words.back());
    EXPECT_EQ(f.Run(c.words), 1);
    // The message and the help both go to the output stream, and the error stream stays empty even
    // though the status is 1.
    EXPECT_EQ(f.out.str(), c.want);
    EXPECT_EQ(f.err.str(), "");
    EXPECT_EQ(f.seen.command, "");
  }
}

// Hidden commands and groups stay out of listings, help flag and help
// command included, but show their help when asked.
TEST(App, HiddenCommandsShowTheirHelpWhenAsked) {
  struct Case {
    std::vector<std::string> words;
    std::string want;
  };
  // "quota help" finds the help subcommand although `kQuotaHelp` does not list it, and the
  // argument after "restore -h" does not get in the way of the help.
  const Case cases[] = {
      {{"restore", "--help"}, kRestoreHelp},
      {{"restore", "-h", "x"}, kRestoreHelp},
      {{"quota", "-h"}, kQuotaHelp},
      {{"quota", "help"}, kQuotaHelp},
  };
  for (const Case& c : cases) {
    Fixture f;
    SCOPED_TRACE(c.words.front() + " " + c.words.back());
    EXPECT_EQ(f.Run(c.words), 0);
    EXPECT_EQ(f.out.str(), c.want);
    EXPECT_EQ(f.err.str(), "");
    EXPECT_EQ(f.seen.command, "");
  }
}

TEST(App, UnexpectedArgumentsNameTheWordsAndWhereOptionsGo) {
  // These commands are passed straight to `UnexpectedArguments`, without an application. The
  // function gets all the arguments and uses `max_args` to tell how many at the front are allowed.
  Command one{.name = "download", .args_usage = "<session id>", .max_args = 1};
  Command none{.name = "status", .max_args = 0};
  struct Case {
    const Command* command;
    std::vector<std::string> args;
    const char* want;
  };
  // With one argument allowed, {"ID", "-o", "logs.txt"} leaves two words to name, hence the
  // plural. The hint about options needs both a dashed extra word and a command that takes an
  // argument: {"-x", "y"} for `none` gets no hint, and neither does "ID2" for `one`. The last case
  // expects the escape byte to be spelled out as the four characters \x1b.
  const Case cases[] = {
      {&none, {"extra"}, R"(unexpected argument "extra")"},
      {&none, {"-x", "y"}, R"(unexpected arguments "-x" "y")"},
      {&one, {"ID1", "ID2"}, R"(unexpected argument "ID2")"},
      {&one,
       {"ID", "-o", "logs.txt"},
       R"(unexpected arguments "-o" "logs.txt"; options go before the session id)"},
      {&one, {"ID", "a\x1b"}, R"(unexpected argument "a\x1b")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(UnexpectedArguments(*c.command, c.args), c.want);
  }
}

TEST(App, OptionValueErrorsUseGoTexts) {
  Fixture f;
  EXPECT_EQ(f.Run({"option", "-r", "abc"}), 1);
  // Only the first line is compared, since the command's help follows it. The message names the
  // flag as typed, -r, and not by its long name.
  EXPECT_EQ(f.out.str().substr(0, f.out.str().find('\n')),
            "Incorrect Usage: invalid value \"abc\" for flag -r: parse error");
}

TEST(App, EndsWithNoHelpTopicForUnknownNames) {
  struct Case {
    std::vector<std::string> words;
    const char* name;
  };
  // In the second case the unknown word comes first, so the "--help" after it is not taken as the
  // application's flag and the name is still reported.
  const Case cases[] = {
      {{"nosuch"}, "nosuch"},
      {{"nosuch", "--help"}, "nosuch"},
      {{"help", "nosuch"}, "nosuch"},
      {{"session", "nosuch"}, "nosuch"},
      {{"session", "help", "list2"}, "list2"},
  };
  for (const Case& c : cases) {
    Fixture f;
    SCOPED_TRACE(c.words.front() + " " + c.words.back());
    // Status 3 sets an unknown name apart from incorrect usage, which ends with 1, and the message
    // goes to the error stream.
    EXPECT_EQ(f.Run(c.words), 3);
    EXPECT_EQ(f.out.str(), "");
    EXPECT_EQ(f.err.str(), "No help topic for '" + std::string(c.name) + "'\n");
  }
}

TEST(App, RunsCommandsWithTheirFlagsAndArguments) {
  Fixture f;
  // Index 3 is `status`. Its action is replaced so that the context can be examined while the
  // command is running.
  f.app.commands[3].action = [&f](Context& context) -> MaybeFailure {
    // "-s" takes the date after it and "-a" takes nothing, so of the words typed only "x" and "y"
    // are left as arguments.
    EXPECT_EQ(context.Args(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(context.String("start"), "2020-01-01");
    EXPECT_EQ(context.String("end"), "2017-06-15");
    // An alias reads the same value as the long name, here the default because the flag was not
    // given.
    EXPECT_EQ(context.String("t"), "*");
    EXPECT_TRUE(context.Bool("at-account-level"));
    EXPECT_FALSE(context.Bool("list-type-detail"));
    EXPECT_TRUE(context.IsSet("start"));
    // `end` has a default but was not typed, so it has a value without counting as set.
    EXPECT_FALSE(context.IsSet("end"));
    // Only the command's own options are visible.
    EXPECT_EQ(context.String("output"), "");
    // A name the command does not define gives false, an empty text or 0 instead of an error, and
    // that includes the application's own flags.
    EXPECT_FALSE(context.Bool("version"));
    EXPECT_EQ(context.Int64("retention"), 0);
    EXPECT_EQ(context.HelpName(), "cf logging status");
    EXPECT_EQ(&context.app(), &f.app);
    // Proves that the checks above ran. If the action were never called they would be skipped
    // without a failure.
    f.seen.command = "checked";
    return std::nullopt;
  };
  EXPECT_EQ(f.Run({"status", "x", "-s", "2020-01-01", "y", "-a"}), 0);
  EXPECT_EQ(f.seen.command, "checked");
  EXPECT_EQ(f.out.str(), "");
  EXPECT_EQ(f.err.str(), "");
}

TEST(App, RunsHiddenAndNestedCommandsWhenNamed) {
  struct Case {
    std::vector<std::string> words;
    const char* command;
    std::vector<std::string> args;
    const char* help_name;
  };
  // In the `create` case "-s" takes "-e" as its value, because a flag that needs one accepts a
  // dashed word, and so the date becomes an argument. In the `option` case "--" ends the options,
  // so "-r" is an argument too. The two `usage` commands record the same name and differ only in
  // their help name.
  const Case cases[] = {
      {{"restore", "sid"}, "restore", {"sid"}, "cf logging restore"},
      {{"stream", "--gzip", "sid", "-o", "f"},
       "stream",
       {"sid"},
       "cf logging stream"},
      {{"discard", "-a"}, "discard", {}, "cf logging discard"},
      {{"session", "show", "sid"}, "show", {"sid"}, "cf logging session show"},
      {{"session", "create", "-s", "-e", "2017-06-01"},
       "create",
       {"2017-06-01"},
       "cf logging session create"},
      {{"quota", "usage"}, "usage", {}, "cf logging quota usage"},
      {{"usage"}, "usage", {}, "cf logging usage"},
      {{"option", "--", "-r"}, "option", {"-r"}, "cf logging option"},
  };
  for (const Case& c : cases) {
    Fixture f;
    SCOPED_TRACE(c.words.front() + " " + c.words.back());
    EXPECT_EQ(f.Run(c.words), 0);
    EXPECT_EQ(f.seen.command, c.command);
    EXPECT_EQ(f.seen.args, c.args);
    EXPECT_EQ(f.seen.help_name, c.help_name);
    EXPECT_EQ(f.out.str(), "");
    EXPECT_EQ(f.err.str(), "");
  }
}

TEST(App, TurnsFailuresIntoOutputAndExitStatus) {
  struct Case {
    const char* name;
    MaybeFailure failure;
    int status;
    const char* out;
    const char* err;
  };
  // The cases pair the ways to build a failure with what must reach each stream. `Message` adds a
  // line end even to a text that has one, where `Line` does not. Statuses 0 and 256 both become 1,
  // so a failure cannot end up looking like success. The closing goes to the error stream even
  // when the text is sent to the output.
  const Case cases[] = {
      {"none", std::nullopt, 0, "", ""},
      {"messages", Failure::Messages({"first", "second"}), 1, "",
       "first\nsecond\n"},
      {"message", Failure::Message("session id is required."), 1, "",
       "session id is required.\n"},
      {"message keeps its line end", Failure::Message("Output is required. \n"),
       1, "", "Output is required. \n\n"},
      {"empty message says nothing", Failure::Message("").Status(4), 4, "", ""},
      {"text as it stands", Failure::Text("a, b is {}\n, c"), 1, "",
       "a, b is {}\n, c"},
      {"line gets its end", Failure::Line("cut"), 1, "", "cut\n"},
      {"line keeps its own end", Failure::Line("No logs. \n"), 1, "",
       "No logs. \n"},
      {"never succeeds", Failure::Message("x").Status(0), 1, "", "x\n"},
      {"beyond a process status", Failure::Silent().Status(256), 1, "", ""},
      {"silent", Failure::Silent(), 1, "", ""},
      {"closing before the text", Failure::Message("cut").Closing("\n"), 1, "",
       "\ncut\n"},
      {"closing alone", Failure::Silent().Closing("\n"), 1, "", "\n"},
      {"with the output", Failure::Text("table\n").To(Stream::kOutput), 1,
       "table\n", ""},
      {"closing stays on the error stream",
       Failure::Message("m").To(Stream::kOutput).Closing("\n"), 1, "m\n", "\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    SCOPED_TRACE(c.name);
    f.result = c.failure;
    EXPECT_EQ(f.Run({"auth"}), c.status);
    EXPECT_EQ(f.seen.command, "auth");
    EXPECT_EQ(f.out.str(), c.out);
    EXPECT_EQ(f.err.str(), c.err);
  }
}

// A failure reaches the user once, escaped like every text from outside
// when it goes to a terminal, after what the handler wrote through the
// context's streams.
TEST(App, FailureFollowsTheHandlersOutputAsOutsideText) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    Fixture f;
    // Marks a string stream as a terminal or not, so both forms of output can be tested without a
    // real one.
    base::MarkTerminal(f.err, terminal);
    f.app.commands.front().action = [](Context& context) -> MaybeFailure {
      context.Err() << "working";
      // The handler left "working" without a line end. The closing supplies it, so the failure's
      // text starts on a line of its own.
      return Failure::Text("refused \x1b]0;title\a").Closing("\n");
    };
    EXPECT_EQ(f.Run({"auth"}), 1);
    EXPECT_EQ(f.out.str(), "");
    // On a terminal the escape and bell bytes come out as visible characters. Otherwise they pass
    // through unchanged.
    EXPECT_EQ(f.err.str(), terminal ? "working\nrefused \\x1b]0;title\\a"
                                    : "working\nrefused \x1b]0;title\a");
  }
}

// The plug-in replaces the help command's action by one that runs the
// application again on other words, from inside the first run.
TEST(App, RunsAgainFromInsideAnAction) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out;
    const char* err;
  };
  const Case cases[] = {
      {{"help"}, 0, kAppHelp, ""},
      {{"help", "help"}, 0, kAppHelp, ""},
      {{"help", "status"}, 0, kStatusHelp, ""},
      {{"h", "status"}, 0, kStatusHelp, ""},
      {{"help", "session", "create"}, 0, kSessionHelp, ""},
      {{"help", "nosuch"}, 3, "", "No help topic for 'nosuch'\n"},
      {{"help", "restore"}, 0, kRestoreHelp, ""},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The help command does not exist until setup adds it, so this must come before the search.
    // The setup inside `Run` then keeps the changed command.
    f.app.Setup();
    for (Command& command : f.app.commands) {
      if (!command.HasName("help")) {
        continue;
      }
      // The old action is copied into `replaced` before the assignment overwrites it, so the new
      // action can still call it.
      command.action = [&f, replaced = command.action](Context& context) {
        const std::vector<std::string>& args = context.Args();
        if (args.empty()) {
          return replaced(context);
        }
        if (args.front() == "help") {
          // The inner run has already written its output, so only its status is passed on. For
          // "help nosuch" that is 3, with the message printed once.
          return FailureFromStatus(f.app.Run({"logging", "--help"}));
        }
        // "--help" goes right after the first name and before the other words. "help session
        // create" becomes "session --help create", which shows the help of the group and not of
        // `create`.
        std::vector<std::string> words = {"logging", args.front(), "--help"};
        words.insert(words.end(), args.begin() + 1, args.end());
        return FailureFromStatus(f.app.Run(words));
      };
    }
    SCOPED_TRACE(c.words.back());
    EXPECT_EQ(f.Run(c.words), c.status);
    EXPECT_EQ(f.out.str(), c.out);
    EXPECT_EQ(f.err.str(), c.err);
  }
}

TEST(App, SetsUpOnce) {
  Fixture f;
  f.app.Setup();
  f.app.Setup();
  // `Run` sets the application up again, so this is the third time.
  EXPECT_EQ(f.Run({}), 0);
  EXPECT_EQ(f.app.commands.size(), 12u);
  EXPECT_EQ(f.app.flags.size(), 2u);
  EXPECT_EQ(f.app.commands.back().name, "help");
  EXPECT_EQ(f.out.str(), kAppHelp);
}

TEST(App, KeepsHelpCommandAndFlagsAlreadyThere) {
  App app;
  std::ostringstream out;
  app.name = "tool";
  app.help_name = "tool";
  app.writer = &out;
  app.flags = {BoolFlag{"help, h", "print this"}};
  // The name "help" is already taken, so setup must leave this command as it is, without adding a
  // second one or the "h" alias.
  app.commands = {Command{.name = "help", .usage = "mine"}};
  app.Setup();
  ASSERT_EQ(app.commands.size(), 1u);
  // The help flag was there already, so only the version flag is added.
  ASSERT_EQ(app.flags.size(), 2u);
  app.ShowAppHelp(out);
  // With no usage or version given, the name line has no dash and the version section is missing.
  EXPECT_EQ(out.str(), R"(NAME:
   tool

USAGE:
   tool [global options] command [command options] [arguments...]

COMMANDS:
     help  mine

GLOBAL OPTIONS:
   --help, -h     print this
   --version, -v  print the version
)");
}

TEST(App, RunsItsOwnActionWhenNoCommandIsNamed) {
  Fixture f;
  std::vector<std::string> seen_args;
  // An application with its own action receives unknown names as arguments instead of reporting a
  // missing help topic.
  f.app.action = [&seen_args](Context& context) -> MaybeFailure {
    seen_args = context.Args();
    return Failure::Message("app failed");
  };
  EXPECT_EQ(f.Run({"nosuch", "-x"}), 1);
  // Reading the application's flags stops at the first argument, so the undefined "-x" after it is
  // passed on and causes no usage error.
  EXPECT_EQ(seen_args, (std::vector<std::string>{"nosuch", "-x"}));
  EXPECT_EQ(f.out.str(), "");
  EXPECT_EQ(f.err.str(), "app failed\n");
}

}  // namespace
}  // namespace cli
