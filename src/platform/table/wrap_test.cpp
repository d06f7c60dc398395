#include "platform/table/wrap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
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
  // The huge last word keeps every suffix from fitting, the worst case for
  // the search; its speed is measured in bench/table_bench.cpp. Two lines
  // of 100000 letters would each fall 100001 short, which costs more than
  // one line 99999 over the width plus the penalty.
  const std::string huge(300000, 'x');
  const struct {
    int letters;
    Lines lines;
    int width;
  } cases[] = {
      {499, {Letters(499), huge}, 300000},
      {500, {Letters(500), huge}, 300000},
      {200000, {Letters(200000), huge}, 399999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letters);
    const WrappedCell cell = WrapCell(Letters(c.letters) + " " + huge);
    // Compared as a whole so that a failure does not print the lines.
    EXPECT_TRUE(cell.lines == c.lines);
    EXPECT_EQ(cell.width, c.width);
  }
}

// Words of the given widths, each of a letter of its own where possible so
// that a failure shows which word went where; width 0 is the empty word.
std::vector<std::string> WordsOfWidths(const std::vector<int>& widths) {
  std::vector<std::string> words;
  for (std::size_t k = 0; k < widths.size(); ++k) {
    words.emplace_back(static_cast<std::size_t>(widths[k]),
                       static_cast<char>('a' + k % 26));
  }
  return words;
}

Lines Wrap(const std::vector<std::string>& words, int limit) {
  return WrapWords({words.begin(), words.end()}, limit);
}

TEST(Wrap, WeighsTheOverWidthPenaltyAgainstShortfall) {
  const std::string y(1000, 'y');
  const std::string z(12, 'z');
  const struct {
    std::vector<std::string> words;
    int limit;
    Lines lines;
  } cases[] = {
      // "a" alone would fall 999 short; two columns over cost far less.
      {{"a", y, "b"}, 1000, {"a " + y, "b"}},
      // At table widths a word wider than the limit is better alone.
      {{"a", "bb", z, "c"}, 10, {"a bb", z, "c"}},
      // A last word wider than the limit ends the text on a line of its
      // own, wherever the lines before break.
      {{"aa", "bb", z}, 5, {"aa bb", z}},
      {{z}, 5, {z}},
      // Ties go to the shortest first line: "a" / "b c" and "a b" / "c"
      // both fall four columns short.
      {{"a", "b", "c", "dd"}, 3, {"a", "b c", "dd"}},
      // A negative limit counts as 0, so no cost leaves the range.
      {{"a", "b", "c"}, std::numeric_limits<int>::min(), {"a b", "c"}},
      {{"a", "b", "c"}, std::numeric_limits<int>::max(), {"a b c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    EXPECT_EQ(Wrap(c.words, c.limit), c.lines);
  }
}

// The plain search over every pair of breaks, quadratic in the number of
// words: the definition the fast search must match, ties included. It is
// the search the table used before, except that a last word wider than the
// limit, whose cost made every other one overflow there, now simply ends
// the text on a line of its own.
Lines ReferenceWrap(const std::vector<std::string>& words, int limit) {
  const std::int64_t penalty = 100000;
  const std::size_t n = words.size();
  std::vector<std::int64_t> prefix(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) {
    prefix[k + 1] = prefix[k] + static_cast<std::int64_t>(words[k].size());
  }
  const auto length = [&](std::size_t i, std::size_t j) {
    return prefix[j] - prefix[i] + static_cast<std::int64_t>(j - i - 1);
  };
  std::vector<std::int64_t> cost(n + 1, 0);
  std::vector<std::size_t> next(n + 1, n);
  for (std::size_t i = n; i-- > 0;) {
    if (length(i, n) <= limit || i + 1 == n) {
      continue;
    }
    cost[i] = std::numeric_limits<std::int64_t>::max();
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::int64_t line = length(i, j);
      const std::int64_t d = limit - line;
      std::int64_t c = d * d + cost[j];
      if (line > limit) {
        if (d * d + penalty >= cost[i]) {
          break;
        }
        c += penalty;
      }
      if (c < cost[i]) {
        cost[i] = c;
        next[i] = j;
      }
    }
  }
  Lines lines;
  for (std::size_t i = 0; i < n; i = next[i]) {
    std::string line;
    for (std::size_t k = i; k < next[i]; ++k) {
      line += (k > i ? " " : "") + words[k];
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(Wrap, MatchesTheQuadraticSearch) {
  // Each shape stresses one thing: many equal costs, cell-like text, and
  // limits so wide that a line over them beats a short one.
  struct Shape {
    int max_words;
    int max_width;  // of a word
    int min_limit;
    int max_limit;
    int huge_width;  // of the words put in at random, 0 for none
    int runs;
  };
  const Shape shapes[] = {
      {40, 4, 0, 10, 0, 4000},       {120, 12, 1, 30, 40, 2000},
      {60, 3, 200, 800, 1000, 2000}, {2000, 8, 10, 30, 0, 10},
      {1500, 3, 300, 500, 700, 10},
  };
  std::mt19937 random(20261215);
  const auto uniform = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (const Shape& shape : shapes) {
    for (int run = 0; run < shape.runs; ++run) {
      std::vector<int> widths(
          static_cast<std::size_t>(uniform(0, shape.max_words)));
      for (int& width : widths) {
        width = shape.huge_width > 0 && uniform(0, 9) == 0
                    ? uniform(0, shape.huge_width)
                    : uniform(0, shape.max_width);
      }
      const int limit = uniform(shape.min_limit, shape.max_limit);
      const std::vector<std::string> words = WordsOfWidths(widths);
      const Lines want = ReferenceWrap(words, limit);
      const Lines got = Wrap(words, limit);
      if (got != want) {
        ADD_FAILURE() << "limit " << limit << ", widths "
                      << testing::PrintToString(widths);
        return;
      }
    }
  }
}

}  // namespace
}  // namespace table
