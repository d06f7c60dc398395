/*
 * Describes command line flags and parses words against them with the rules of Go's flag package.
 * A `FlagSet` copies the names and defaults of its flags, `Parse` then overwrites the values of
 * the flags it meets and returns the remaining words, and the getters read the result. The type of
 * the stored default decides how a flag's text is parsed, so it must not change afterwards. The
 * number and boolean parsers serve both `Parse` and the getters that convert.
 */
#include "platform/cli/flag.hpp"

#include <cstddef>
#include <limits>
#include <utility>

#include "platform/base/ascii.hpp"
#include "platform/base/format.hpp"

namespace cli {

namespace {

// Names are compared and shown without the blanks around the commas.
const std::string& nameList(const Flag& flag) {
  return std::visit([](const auto& f) -> const std::string& { return f.name; },
                    flag);
}

const std::string& usageOf(const Flag& flag) {
  return std::visit([](const auto& f) -> const std::string& { return f.usage; },
                    flag);
}

// Setting this bit lowers an ASCII letter. Other characters may change too, but none of them lands
// between a and z, so the range checks below hold.
char lower(char c) {
  return static_cast<char>(c | 0x20);
}

// Go accepts underscores only between digits, or after a base prefix.
bool underscoreOk(std::string_view text) {
  // Holds the kind of the last character: '^' at the start, '0' for a digit or base prefix, '_'
  // for an underscore and '!' for anything else. So "1_000" and "0x_1f" pass, while "_1", "1__0"
  // and "1_" fail.
  char saw = '^';
  size_t i = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    text.remove_prefix(1);
  }
  bool hex = false;
  if (text.size() >= 2 && text[0] == '0' &&
      (lower(text[1]) == 'b' || lower(text[1]) == 'o' ||
       lower(text[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(text[1]) == 'x';
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') {
        return false;
      }
      saw = '_';
      continue;
    }
    if (saw == '_') {
      return false;
    }
    saw = '!';
  }
  return saw != '_';
}

IntParse parseGoUint64(std::string_view text, uint64_t& out) {
  if (text.empty()) {
    return IntParse::kSyntax;
  }
  const std::string_view whole = text;
  uint64_t base = 10;
  // A prefix needs at least one character after it. A bare "0x" therefore falls to the octal
  // branch, where 'x' is no digit and gives a syntax error. A plain leading zero means octal:
  // "017" is 15, "08" is an error, and "0" leaves no digits and gives 0.
  if (text[0] == '0') {
    if (text.size() >= 3 && lower(text[1]) == 'b') {
      base = 2;
      text.remove_prefix(2);
    } else if (text.size() >= 3 && lower(text[1]) == 'o') {
      base = 8;
      text.remove_prefix(2);
    } else if (text.size() >= 3 && lower(text[1]) == 'x') {
      base = 16;
      text.remove_prefix(2);
    } else {
      base = 8;
      text.remove_prefix(1);
    }
  }
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // The smallest `n` for which `n * base` no longer fits. In base 10 it is 1844674407370955162,
  // since ten times that is just above the 64-bit maximum.
  const uint64_t cutoff = kMax / base + 1;
  bool underscores = false;
  uint64_t n = 0;
  for (const char c : text) {
    uint64_t digit = 0;
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint64_t>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      digit = static_cast<uint64_t>(lower(c) - 'a' + 10);
    } else {
      return IntParse::kSyntax;
    }
    if (digit >= base) {
      return IntParse::kSyntax;
    }
    if (n >= cutoff) {
      return IntParse::kRange;
    }
    n *= base;
    const uint64_t next = n + digit;
    // The multiplication fits, but adding the digit can still wrap around, which shows as a
    // smaller sum.
    if (next < n) {
      return IntParse::kRange;
    }
    n = next;
  }
  // Checked on the whole text because an underscore may directly follow the base prefix, which
  // `text` no longer has.
  if (underscores && !underscoreOk(whole)) {
    return IntParse::kSyntax;
  }
  out = n;
  return IntParse::kOk;
}

}  // namespace

// Splits "start, s" into "start" and "s", in the order written. Empty parts are dropped, so a
// stray comma adds no name.
std::vector<std::string> FlagNames(const Flag& flag) {
  std::vector<std::string> names;
  std::string_view rest = nameList(flag);
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view name = base::TrimBlanks(rest.substr(0, comma));
    if (!name.empty()) {
      names.emplace_back(name);
    }
    if (comma == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(comma + 1);
  }
  return names;
}

bool FlagHasName(const Flag& flag, std::string_view name) {
  for (const std::string& candidate : FlagNames(flag)) {
    if (candidate == name) {
      return true;
    }
  }
  return false;
}

// Gives the names and the description with a tab between them, for example "--output value, -o
// value", a tab, then the usage and its default. A number's default is shown even when it is 0, a
// text's only when not empty, and a boolean's not at all.
std::string FlagHelpLine(const Flag& flag) {
  const bool takes_value = !std::holds_alternative<BoolFlag>(flag);
  std::string line;
  for (const std::string& name : FlagNames(flag)) {
    if (!line.empty()) {
      line += ", ";
    }
    line += name.size() == 1 ? "-" : "--";
    line += name;
    if (takes_value) {
      line += " value";
    }
  }
  std::string usage = usageOf(flag);
  if (const auto* text = std::get_if<StringFlag>(&flag)) {
    if (!text->value.empty()) {
      usage += " (default: " + base::Quote(text->value) + ")";
    }
  } else if (const auto* number = std::get_if<Int64Flag>(&flag)) {
    usage += " (default: " + std::to_string(number->value) + ")";
  }
  line += '\t';
  // Trimming also removes the blank before "(default" when the flag has no usage text.
  line += base::TrimSpace(usage);
  return line;
}

// Accepts just these spellings, so "yes" or "tRUE" fails. On failure `out` keeps its value.
bool ParseGoBool(std::string_view text, bool& out) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) {
      out = true;
      return true;
    }
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) {
      out = false;
      return true;
    }
  }
  return false;
}

IntParse ParseGoInt64(std::string_view text, int64_t& out) {
  if (text.empty()) {
    return IntParse::kSyntax;
  }
  bool negative = false;
  // Only one sign is taken off. A second one, as in "+-5", reaches the digit loop and is a syntax
  // error, as is a sign with nothing after it.
  if (text[0] == '+') {
    text.remove_prefix(1);
  } else if (text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  if (const IntParse parsed = parseGoUint64(text, magnitude);
      parsed != IntParse::kOk) {
    return parsed;
  }
  // The magnitude 2^63 fits only as a negative number, so the two signs have different limits.
  constexpr uint64_t kCutoff = uint64_t{1} << 63;
  if ((!negative && magnitude >= kCutoff) ||
      (negative && magnitude > kCutoff)) {
    return IntParse::kRange;
  }
  // Negating in unsigned arithmetic keeps INT64_MIN representable.
  out = negative ? static_cast<int64_t>(~magnitude + 1)
                 : static_cast<int64_t>(magnitude);
  return IntParse::kOk;
}

FlagSet::FlagSet(const std::vector<Flag>& flags) {
  values_.reserve(flags.size());
  for (const Flag& flag : flags) {
    Value value;
    value.names = FlagNames(flag);
    if (const auto* text = std::get_if<StringFlag>(&flag)) {
      value.value = text->value;
    } else if (const auto* number = std::get_if<Int64Flag>(&flag)) {
      value.value = number->value;
    } else {
      value.value = false;
    }
    values_.push_back(std::move(value));
  }
}

// The first flag that has the name wins, so a later flag repeating it cannot be reached by that
// name.
const FlagSet::Value* FlagSet::find(std::string_view name) const {
  for (const Value& value : values_) {
    for (const std::string& candidate : value.names) {
      if (candidate == name) {
        return &value;
      }
    }
  }
  return nullptr;
}

FlagSet::Value* FlagSet::find(std::string_view name) {
  return const_cast<Value*>(std::as_const(*this).find(name));
}

// Returns the words that are not flags or their values. An error leaves the values set by earlier
// words in place, so the set should not be read as if nothing had been parsed.
base::Result<std::vector<std::string>> FlagSet::Parse(
    const std::vector<std::string>& words, Mode mode) {
  std::vector<std::string> positional;
  size_t next = 0;
  while (next < words.size()) {
    const std::string& word = words[next];
    // An empty word and a lone "-" count as arguments, not flags.
    if (word.size() < 2 || word[0] != '-') {
      if (mode == Mode::kStopAtArgument) {
        break;
      }
      positional.push_back(word);
      ++next;
      continue;
    }
    size_t dashes = 1;
    if (word[1] == '-') {
      dashes = 2;
      if (word.size() == 2) {
        // Skips the "--" itself. What follows is added to the arguments below, dashes and all.
        ++next;
        break;
      }
    }
    std::string_view name = std::string_view(word).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return base::Fail("bad flag syntax: " + word);
    }
    ++next;
    bool has_text = false;
    std::string_view text;
    // Splits at the first equals sign only, so "-t=a=b" gives `t` the value "a=b".
    if (const size_t equals = name.find('=', 1);
        equals != std::string_view::npos) {
      has_text = true;
      text = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    Value* value = find(name);
    if (value == nullptr) {
      // Reached only when the set defines no such flag. Otherwise it is parsed like any other
      // boolean.
      if (name == "help" || name == "h") {
        return base::Fail("flag: help requested");
      }
      return base::Fail("flag provided but not defined: -" + std::string(name));
    }
    // A boolean does not take the next word as its value: in "-a false" the flag becomes true and
    // "false" is an argument.
    if (auto* boolean = std::get_if<bool>(&value->value)) {
      if (!has_text) {
        *boolean = true;
      } else if (!ParseGoBool(text, *boolean)) {
        return base::Fail("invalid boolean value " + base::Quote(text) +
                          " for -" + std::string(name) + ": parse error");
      }
    } else {
      // As in Go, the next word is the value even when it starts with a dash.
      if (!has_text && next < words.size()) {
        has_text = true;
        text = words[next];
        ++next;
      }
      if (!has_text) {
        return base::Fail("flag needs an argument: -" + std::string(name));
      }
      if (auto* number = std::get_if<int64_t>(&value->value)) {
        const IntParse parsed = ParseGoInt64(text, *number);
        if (parsed != IntParse::kOk) {
          return base::Fail("invalid value " + base::Quote(text) +
                            " for flag -" + std::string(name) + ": " +
                            (parsed == IntParse::kRange ? "value out of range"
                                                        : "parse error"));
        }
      } else {
        value->value = std::string(text);
      }
    }
    value->set = true;
  }
  // Adds what is left after "--" or after the first argument in `kStopAtArgument` mode. If every
  // word was read, `next` is at the end and nothing is added.
  positional.insert(positional.end(),
                    words.begin() + static_cast<ptrdiff_t>(next), words.end());
  return positional;
}

std::string FlagSet::String(std::string_view name) const {
  const Value* value = find(name);
  if (value == nullptr) {
    return "";
  }
  if (const auto* text = std::get_if<std::string>(&value->value)) {
    return *text;
  }
  if (const auto* number = std::get_if<int64_t>(&value->value)) {
    return std::to_string(*number);
  }
  return std::get<bool>(value->value) ? "true" : "false";
}

// A flag of another type is read through its text, so an integer 1 counts as true and 30, which is
// no boolean spelling, as false.
bool FlagSet::Bool(std::string_view name) const {
  const Value* value = find(name);
  if (value == nullptr) {
    return false;
  }
  if (const auto* boolean = std::get_if<bool>(&value->value)) {
    return *boolean;
  }
  bool parsed = false;
  return ParseGoBool(String(name), parsed) && parsed;
}

int64_t FlagSet::Int64(std::string_view name) const {
  const Value* value = find(name);
  if (value == nullptr) {
    return 0;
  }
  if (const auto* number = std::get_if<int64_t>(&value->value)) {
    return *number;
  }
  int64_t parsed = 0;
  return ParseGoInt64(String(name), parsed) == IntParse::kOk ? parsed : 0;
}

// True only if a parsed word named the flag, even when the value given equals the default.
bool FlagSet::IsSet(std::string_view name) const {
  const Value* value = find(name);
  return value != nullptr && value->set;
}

}  // namespace cli
