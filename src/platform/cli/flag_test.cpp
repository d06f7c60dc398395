/*
 * Runs tables of command lines, number texts and flag declarations through the flag code and
 * compares the results with fixed strings and numbers. The FlagSet tests share one list of six
 * flags, and each table row builds a new FlagSet from it, because Parse changes the set it is
 * called on. After a parse, the values and the leftover words are flattened into one string each,
 * so a single comparison also catches a flag that should not have changed.
 */
#include "platform/cli/flag.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

// Covers the three kinds of flag, with and without a short name. The text defaults are not empty,
// so "-s=" can be told from a flag left alone. The expected strings below repeat these defaults
// and must change with them.
std::vector<Flag> statusLikeFlags() {
  return {
      StringFlag{"start, s", "start date", "2017-06-02"},
      StringFlag{"end, e", "end date", "2017-06-15"},
      StringFlag{"type, t", "log type", "*"},
      BoolFlag{"at-account-level, a", "include entire account"},
      Int64Flag{"retention, r", "retention days", 30},
      BoolFlag{"gzip", "gzip compressed stream"},
  };
}

// The values a parse left behind, in one comparable line.
std::string describe(const FlagSet& set) {
  return "s=" + set.String("start") + " e=" + set.String("end") +
         " t=" + set.String("type") +
         " a=" + (set.Bool("at-account-level") ? "1" : "0") +
         " r=" + std::to_string(set.Int64("retention")) +
         " gzip=" + (set.Bool("gzip") ? "1" : "0");
}

// The brackets keep word boundaries visible: {"a", "b"} gives "[a][b]" but {"a b"} gives "[a b]".
// No words give an empty string.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    out += "[" + word + "]";
  }
  return out;
}

TEST(FlagSet, ParsesGoFlagSyntax) {
  const std::string kDefaults = "s=2017-06-02 e=2017-06-15 t=* a=0 r=30 gzip=0";
  // Rows with an `error` leave `values` and `args` empty. The loop does not compare them, so
  // nothing is claimed about the flags after a failed parse.
  struct Case {
    std::vector<std::string> words;
    FlagSet::Mode mode;
    std::string values;  // After a successful parse.
    std::string args;
    std::string error;  // Non-empty when the parse must fail.
  };
  constexpr auto kMixed = FlagSet::Mode::kInterleaved;
  constexpr auto kStop = FlagSet::Mode::kStopAtArgument;
  // The mode matters once a word is no option. With kMixed, "sid -s x out -a" sets sid and out
  // aside and still reads both flags; with kStop, "-a create -s x" reads -a and returns the rest
  // untouched. A "--" that ends the options is dropped and later ones are kept: "a -- -b --"
  // returns a, -b and "--". Errors about a known or unknown flag name it with one dash even when
  // two were typed.
  const Case cases[] = {
      {{}, kMixed, kDefaults, "", ""},
      {{"-s", "2020-01-01"},
       kMixed,
       "s=2020-01-01 e=2017-06-15 t=* a=0 r=30 gzip=0",
       "",
       ""},
      {{"--start", "x"},
       kMixed,
       "s=x e=2017-06-15 t=* a=0 r=30 gzip=0",
       "",
       ""},
      {{"-start=x"}, kMixed, "s=x e=2017-06-15 t=* a=0 r=30 gzip=0", "", ""},
      {{"--s=x=y"}, kMixed, "s=x=y e=2017-06-15 t=* a=0 r=30 gzip=0", "", ""},
      {{"-s="}, kMixed, "s= e=2017-06-15 t=* a=0 r=30 gzip=0", "", ""},
      {{"-t", ""},
       kMixed,
       "s=2017-06-02 e=2017-06-15 t= a=0 r=30 gzip=0",
       "",
       ""},
      {{"-a"}, kMixed, "s=2017-06-02 e=2017-06-15 t=* a=1 r=30 gzip=0", "", ""},
      {{"--at-account-level=true"},
       kMixed,
       "s=2017-06-02 e=2017-06-15 t=* a=1 r=30 gzip=0",
       "",
       ""},
      {{"-a", "-a=false"}, kMixed, kDefaults, "", ""},
      {{"-a=T", "--gzip=1"},
       kMixed,
       "s=2017-06-02 e=2017-06-15 t=* a=1 r=30 gzip=1",
       "",
       ""},
      // A boolean never takes the next word as its value.
      {{"-a", "false"},
       kMixed,
       "s=2017-06-02 e=2017-06-15 t=* a=1 r=30 gzip=0",
       "[false]",
       ""},
      {{"-r", "7"},
       kMixed,
       "s=2017-06-02 e=2017-06-15 t=* a=0 r=7 gzip=0",
       "",
       ""},
      {{"-r=-7"},
       kMixed,
       "s=2017-06-02 e=2017-06-15 t=* a=0 r=-7 gzip=0",
       "",
       ""},
      {{"-r", "0x1F"},
       kMixed,
       "s=2017-06-02 e=2017-06-15 t=* a=0 r=31 gzip=0",
       "",
       ""},
      {{"sid", "-s", "x", "out", "-a"},
       kMixed,
       "s=x e=2017-06-15 t=* a=1 r=30 gzip=0",
       "[sid][out]",
       ""},
      // A text flag takes the next word even when it looks like a flag.
      {{"-s", "-e", "2017-06-01"},
       kMixed,
       "s=-e e=2017-06-15 t=* a=0 r=30 gzip=0",
       "[2017-06-01]",
       ""},
      {{"-s", "--"}, kMixed, "s=-- e=2017-06-15 t=* a=0 r=30 gzip=0", "", ""},
      {{"-s", "a", "--start", "b"},
       kMixed,
       "s=b e=2017-06-15 t=* a=0 r=30 gzip=0",
       "",
       ""},
      {{"--", "-s", "x"}, kMixed, kDefaults, "[-s][x]", ""},
      {{"a", "--", "-b", "--"}, kMixed, kDefaults, "[a][-b][--]", ""},
      {{"-", "-a"},
       kMixed,
       "s=2017-06-02 e=2017-06-15 t=* a=1 r=30 gzip=0",
       "[-]",
       ""},
      {{"-a", "create", "-s", "x"},
       kStop,
       "s=2017-06-02 e=2017-06-15 t=* a=1 r=30 gzip=0",
       "[create][-s][x]",
       ""},
      {{"--", "-a"}, kStop, kDefaults, "[-a]", ""},
      {{"-s"}, kMixed, "", "", "flag needs an argument: -s"},
      {{"x", "--start"}, kMixed, "", "", "flag needs an argument: -start"},
      {{"-x"}, kMixed, "", "", "flag provided but not defined: -x"},
      {{"sid", "--nosuch=1"},
       kMixed,
       "",
       "",
       "flag provided but not defined: -nosuch"},
      {{"--help"}, kMixed, "", "", "flag: help requested"},
      {{"-h"}, kStop, "", "", "flag: help requested"},
      {{"-r", "abc"},
       kMixed,
       "",
       "",
       "invalid value \"abc\" for flag -r: parse error"},
      {{"--retention=a\"b"},
       kMixed,
       "",
       "",
       "invalid value \"a\\\"b\" for flag -retention: parse error"},
      {{"-r", "99999999999999999999"},
       kMixed,
       "",
       "",
       "invalid value \"99999999999999999999\" for flag -r: value out of "
       "range"},
      {{"-r="}, kMixed, "", "", "invalid value \"\" for flag -r: parse error"},
      {{"-a=maybe"},
       kMixed,
       "",
       "",
       "invalid boolean value \"maybe\" for -a: parse error"},
      {{"-a="},
       kMixed,
       "",
       "",
       "invalid boolean value \"\" for -a: parse error"},
      {{"---x"}, kMixed, "", "", "bad flag syntax: ---x"},
      {{"-=x"}, kMixed, "", "", "bad flag syntax: -=x"},
      {{"--=x"}, kStop, "", "", "bad flag syntax: --=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.words));
    FlagSet set(statusLikeFlags());
    auto parsed = set.Parse(c.words, c.mode);
    // The assertion must come before error() is read, since it leaves the test when the parse
    // succeeded and there is no error. The rows after a failing one then do not run.
    if (!c.error.empty()) {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(describe(set), c.values);
    EXPECT_EQ(joined(*parsed), c.args);
  }
}

TEST(FlagSet, ReadsValuesByAnyNameAndAcrossKinds) {
  FlagSet set(statusLikeFlags());
  // The text "true" converts to one kind and not to the other: Bool("type") is true, while
  // Int64("type") falls back to 0 because the text is no number.
  ASSERT_TRUE(set.Parse({"-r", "12", "-t", "true"}, FlagSet::Mode::kInterleaved)
                  .has_value());
  EXPECT_EQ(set.Int64("r"), 12);
  EXPECT_EQ(set.String("retention"), "12");
  EXPECT_EQ(set.String("a"), "false");
  EXPECT_TRUE(set.Bool("type"));
  EXPECT_EQ(set.Int64("type"), 0);
  EXPECT_TRUE(set.IsSet("retention"));
  EXPECT_TRUE(set.IsSet("t"));
  EXPECT_FALSE(set.IsSet("start"));
  // An undefined name reads as a value that a defined flag may hold too, so callers cannot detect
  // a mistyped name from the result.
  EXPECT_EQ(set.String("nosuch"), "");
  EXPECT_FALSE(set.Bool("nosuch"));
  EXPECT_EQ(set.Int64("nosuch"), 0);
  EXPECT_FALSE(set.IsSet("nosuch"));
}

TEST(FlagSet, IsSetOnlyForFlagsTypedOnTheCommandLine) {
  // `set` and `value` are both checked because "-r 30" leaves the same 30 as no flag at all and
  // differs only in IsSet.
  struct Case {
    std::vector<std::string> words;
    bool set;
    int64_t value;
  };
  // In "-a -s -r" the last word becomes the text of -s, so retention stays unset at 30. In "-r 7
  // --retention 30" the second name overrides the first, and the flag ends at 30 but counts as
  // given.
  const Case cases[] = {
      {{}, false, 30},
      {{"--retention", "7"}, true, 7},
      {{"-retention", "7"}, true, 7},
      {{"-r", "7"}, true, 7},
      {{"--retention=7"}, true, 7},
      {{"-r=7"}, true, 7},
      // The default typed is still typed.
      {{"--retention", "30"}, true, 30},
      {{"-r=30"}, true, 30},
      {{"-r", "0"}, true, 0},
      {{"x", "-r", "-5", "y"}, true, -5},
      {{"-r", "7", "--retention", "30"}, true, 30},
      // Other flags, positional words and words after "--" set nothing.
      {{"-a", "-s", "-r"}, false, 30},
      {{"retention", "r=7"}, false, 30},
      {{"--", "-r", "7"}, false, 30},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& word : c.words) {
      line += word + " ";
    }
    SCOPED_TRACE(line);
    FlagSet set(statusLikeFlags());
    ASSERT_TRUE(set.Parse(c.words, FlagSet::Mode::kInterleaved).has_value());
    EXPECT_EQ(set.IsSet("retention"), c.set);
    EXPECT_EQ(set.IsSet("r"), c.set);
    EXPECT_EQ(set.Int64("retention"), c.value);
  }
}

TEST(ParseGoInt64, AcceptsWhatGoAccepts) {
  struct Case {
    const char* text;
    IntParse want;
    int64_t value;
  };
  // A leading 0 selects base 8, so "010" is 8 and "08" is a syntax error, as 8 is no octal digit.
  // An underscore may follow a base prefix ("0x_1f" is 31) but may not end a number or be doubled.
  // The negative limit lies one further from zero: 9223372036854775808 fits only with a minus
  // sign.
  const Case cases[] = {
      {"0", IntParse::kOk, 0},
      {"-0", IntParse::kOk, 0},
      {"+42", IntParse::kOk, 42},
      {"010", IntParse::kOk, 8},
      {"0o17", IntParse::kOk, 15},
      {"0b101", IntParse::kOk, 5},
      {"0X1f", IntParse::kOk, 31},
      {"0x_1f", IntParse::kOk, 31},
      {"1_000", IntParse::kOk, 1000},
      {"9223372036854775807", IntParse::kOk, INT64_MAX},
      {"-9223372036854775808", IntParse::kOk, INT64_MIN},
      {"9223372036854775808", IntParse::kRange, 0},
      {"-9223372036854775809", IntParse::kRange, 0},
      {"0xffffffffffffffffff", IntParse::kRange, 0},
      {"", IntParse::kSyntax, 0},
      {"+", IntParse::kSyntax, 0},
      {"-", IntParse::kSyntax, 0},
      {"08", IntParse::kSyntax, 0},
      {"0x", IntParse::kSyntax, 0},
      {"1e3", IntParse::kSyntax, 0},
      {" 1", IntParse::kSyntax, 0},
      {"1_", IntParse::kSyntax, 0},
      {"_1", IntParse::kSyntax, 0},
      {"1__0", IntParse::kSyntax, 0},
      {"--1", IntParse::kSyntax, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects -1, so a call that returned kOk without storing a result would fail here,
    // even for "0".
    int64_t value = -1;
    EXPECT_EQ(ParseGoInt64(c.text, value), c.want);
    if (c.want == IntParse::kOk) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(ParseGoBool, AcceptsGoSpellingsOnly) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    // Starts at the opposite of the expected result, so the check fails if the call succeeds
    // without writing `value`.
    bool value = false;
    EXPECT_TRUE(ParseGoBool(yes, value) && value) << yes;
  }
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) {
    bool value = true;
    EXPECT_TRUE(ParseGoBool(no, value) && !value) << no;
  }
  // Mixed case is refused unless it is one of the listed spellings: "True" passes, "tRUE" does
  // not.
  for (const char* bad : {"", "yes", "tRUE", "2", " true"}) {
    bool value = false;
    EXPECT_FALSE(ParseGoBool(bad, value)) << bad;
  }
}

TEST(FlagHelpLine, ShowsNamesPlaceholdersAndDefaults) {
  struct Case {
    Flag flag;
    const char* want;
  };
  // An integer default of 0 is shown, an empty text default is not. Quotes and line breaks are
  // escaped in a text default, while quotes in the usage text stay as they are. An empty usage
  // leaves no blank between the tab and "(default: -5)".
  const Case cases[] = {
      {StringFlag{"start, s", "start date", "2017-06-02"},
       "--start value, -s value\tstart date (default: \"2017-06-02\")"},
      {StringFlag{"type,t", "log type, for example \"syslog\"", "*"},
       "--type value, -t value\tlog type, for example \"syslog\" (default: "
       "\"*\")"},
      {StringFlag{"output, o", "output file", ""},
       "--output value, -o value\toutput file"},
      {StringFlag{"name", "quoted", "a\"b\n"},
       "--name value\tquoted (default: \"a\\\"b\\n\")"},
      {Int64Flag{"retention, r", "retention days", 30},
       "--retention value, -r value\tretention days (default: 30)"},
      {Int64Flag{"count", "count", 0}, "--count value\tcount (default: 0)"},
      {Int64Flag{"n", "", -5}, "-n value\t(default: -5)"},
      {BoolFlag{"at-account-level, a", "at account level or not"},
       "--at-account-level, -a\tat account level or not"},
      {BoolFlag{"gzip", "gzip compressed stream  "},
       "--gzip\tgzip compressed stream"},
      {BoolFlag{"help, h", "show help"}, "--help, -h\tshow help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FlagHelpLine(c.flag), c.want);
  }
}

TEST(FlagNames, SplitsAtCommasAndTrimsBlanks) {
  EXPECT_EQ(FlagNames(BoolFlag{" version ,v", ""}),
            (std::vector<std::string>{"version", "v"}));
  EXPECT_EQ(FlagNames(BoolFlag{"gzip", ""}),
            (std::vector<std::string>{"gzip"}));
  EXPECT_TRUE(FlagHasName(BoolFlag{"help, h", ""}, "h"));
  // A name must match as a whole; the leading part "he" of "help" is not enough.
  EXPECT_FALSE(FlagHasName(BoolFlag{"help, h", ""}, "he"));
}

}  // namespace
}  // namespace cli
