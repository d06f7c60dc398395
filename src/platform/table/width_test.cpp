/*
 * Pins column counts and white-space handling with literal UTF-8 samples, including malformed
 * bytes, incomplete escape sequences and blanks outside ASCII.
 */
#include "platform/table/width.hpp"

#include <gtest/gtest.h>

namespace table {
namespace {

TEST(Width, CountsTerminalColumns) {
  const struct {
    const char* text;
    int want;
  } cases[] = {
      {"", 0},         {"abc", 3},
      {"日本", 4},     {"ﾃｽﾄ", 3},  // half-width katakana
      {"e\u0301", 1},  {"\x1b[1;31mX\x1b[0m", 1},
      {"\x1b[", 1},  // not a colour sequence: ESC is invisible, "[" is not
      {"\x01\t", 0},   {"😀", 2},
      {"\xff\xfe", 2}, {"\u200b", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DisplayWidth(c.text), c.want);
  }
}

TEST(Width, TrimsAndSplitsAtUnicodeWhiteSpace) {
  EXPECT_EQ(TrimSpace(" \t\u00a0x y\u3000\n"), "x y");
  EXPECT_EQ(TrimSpace(" \n "), "");
  const std::vector<std::string_view> words = SplitWords("  a\nbb\u3000 ccc ");
  // Asserted rather than expected, because the indexing below would read past the end of a shorter
  // vector.
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], "a");
  EXPECT_EQ(words[1], "bb");
  EXPECT_EQ(words[2], "ccc");
  EXPECT_TRUE(SplitWords(" \n").empty());
  const std::vector<std::string_view> lines = SplitLines("a\n\nb\n");
  // The double feed yields the empty second line and the final feed the empty fourth.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[3], "");
}

}  // namespace
}  // namespace table
