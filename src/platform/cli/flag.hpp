#pragma once
// Command-line flags as commands declare them, their help lines, and the
// parser that reads them with the syntax of Go's standard flag package: one or
// two dashes, the value as the next word or after "=", booleans true when
// present, "--" ending the options, and that package's error texts, which
// users see after "Incorrect Usage".

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/result.hpp"

namespace cli {

// `name` lists the flag's names separated by commas, the long name first:
// "start, s". `value` is the default.
struct StringFlag {
  std::string name{};
  std::string usage{};
  std::string value{};
};
struct BoolFlag {
  std::string name{};
  std::string usage{};
};
struct Int64Flag {
  std::string name{};
  std::string usage{};
  int64_t value = 0;
};
using Flag = std::variant<StringFlag, BoolFlag, Int64Flag>;

// The names of `flag` in registration order, blanks around each removed.
std::vector<std::string> FlagNames(const Flag& flag);

// True when `name` is one of the names of `flag`.
bool FlagHasName(const Flag& flag, std::string_view name);

// The help line of `flag`: each name with its dashes ("--start", "-s"), text
// and integer flags followed by the placeholder " value", joined by ", "; a
// tab; the usage text and, unless the default is empty text, the default
// (" (default: \"*\")", " (default: 30)"). Booleans show no default.
std::string FlagHelpLine(const Flag& flag);

// Reads `text` as Go's strconv.ParseBool does ("1", "t", "true", "FALSE", ...).
bool ParseGoBool(std::string_view text, bool& out);

enum class IntParse { kOk, kSyntax, kRange };
// Reads `text` as Go's strconv.ParseInt(text, 0, 64) does: optional sign, a
// 0x, 0o, 0b or leading-0 base prefix, underscores between digits.
IntParse ParseGoInt64(std::string_view text, int64_t& out);

// The values of one command level's flags, starting at their defaults.
class FlagSet {
 public:
  FlagSet() = default;
  explicit FlagSet(const std::vector<Flag>& flags);

  enum class Mode {
    // Options end at the first word that is no option, as for the
    // application and for groups, where that word names a sub-command.
    kStopAtArgument,
    // Options may stand before, between and after positional arguments.
    kInterleaved,
  };
  // Parses `words` into the flag values. Returns the positional arguments, or
  // the error text of Go's flag package for the first bad word. A flag given
  // again overrides the earlier value, whichever of its names is used.
  [[nodiscard]] base::Result<std::vector<std::string>> Parse(
      const std::vector<std::string>& words, Mode mode);

  // Each reads the flag with `name` (any of its names). A flag of another
  // kind is converted through its text form; a flag that is not defined
  // reads as "", false or 0.
  std::string String(std::string_view name) const;
  bool Bool(std::string_view name) const;
  int64_t Int64(std::string_view name) const;
  // True when the flag was given on the command line.
  bool IsSet(std::string_view name) const;

 private:
  struct Value {
    std::vector<std::string> names;
    std::variant<std::string, bool, int64_t> value;
    bool set = false;
  };
  const Value* find(std::string_view name) const;
  Value* find(std::string_view name);

  std::vector<Value> values_;
};

}  // namespace cli
