#include "platform/table/wrap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace table {
namespace {

using Lines = std::vector<std::string>;

TEST(Wrap, MinimisesSquaredShortfallNotGreedy) {
  // Greedy filling would give "aaa bb" / "cc" / "ddddd" (cost 16).
  EXPECT_EQ(WrapWords({"aaa", "bb", "cc", "ddddd"}, 6),
            (Lines{"aaa", "bb cc", "ddddd"}));
  EXPECT_EQ(WrapWords({"a", "b"}, 3), (Lines{"a b"}));
  EXPECT_EQ(WrapWords({}, 3), Lines{});
  // Wide characters count two columns.
  EXPECT_EQ(WrapWords({"日本", "語", "ab"}, 6), (Lines{"日本", "語 ab"}));
}

TEST(Wrap, LastLineCostsNothing) {
  // "aa" / "bb cc" would leave the last line full but the first short.
  EXPECT_EQ(WrapWords({"aa", "bb", "cc"}, 5), (Lines{"aa bb", "cc"}));
}

TEST(Wrap, CellWidthStartsAtTextCappedAndGrowsToLongestWord) {
  const struct {
    std::string text;
    Lines lines;
    int width;
  } cases[] = {
      {"", {""}, 0},
      {"  ", {""}, 2},
      {" 5", {"5"}, 2},
      {"short text", {"short text"}, 10},
      {"ab\ncd", {"ab", "cd"}, 2},
      {"one two three four five six seven",
       {"one two three four five six", "seven"},
       30},
      {std::string(35, 'x') + " y", {std::string(35, 'x'), "y"}, 35},
      {"x y " + std::string(29, 'z'), {"x y", std::string(29, 'z')}, 30},
      {std::string(40, 'x') + " y", {std::string(40, 'x'), "y"}, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const WrappedCell cell = WrapCell(c.text);
    EXPECT_EQ(cell.lines, c.lines);
    EXPECT_EQ(cell.width, c.width);
  }
}

// `count` words "a" joined by blanks.
std::string Letters(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    text += k == 0 ? "a" : " a";
  }
  return text;
}

TEST(Wrap, ShortWordsBeforeAHugeWord) {
  // The huge last word keeps every suffix from fitting: the worst case for
  // the best breaks (up to 500 words), and the greedy filling beyond. Their
  // speed is measured in bench/table_bench.cpp.
  const std::string huge(300000, 'x');
  const struct {
    int letters;
    Lines lines;
  } cases[] = {
      {499, {Letters(499), huge}},
      {500, {Letters(500), huge}},
      {200000, {Letters(150000), Letters(50000), huge}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letters);
    const WrappedCell cell = WrapCell(Letters(c.letters) + " " + huge);
    EXPECT_EQ(cell.lines, c.lines);
    EXPECT_EQ(cell.width, 300000);
  }
}

}  // namespace
}  // namespace table
