/*
 * Runs small tab-separated texts through AlignTabs and compares the results, blank for blank, with
 * the expected layout.
 */
#include "platform/cli/tabwriter.hpp"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(AlignTabs, PadsEachColumnBlockToWidestCellPlusTwo) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  };
  // In "one block" the widest cell is "ccc", so the column is 3 + 2 = 5 wide and "a" gets four
  // blanks. In "characters, not bytes" the first cell is four bytes but two characters, so it gets
  // three blanks to reach the 5 set by "abc".
  const Case cases[] = {
      {"one block", "a\tb\nccc\td\n", "a    b\nccc  d\n"},
      {"no tabs", "NAME:\n   x\n", "NAME:\n   x\n"},
      {"line without tab ends the block", "a\tb\nx\nlong\tc\n",
       "a  b\nx\nlong  c\n"},
      {"empty line ends the block", "aaaa\tb\n\nc\td\n", "aaaa  b\n\nc  d\n"},
      {"two columns", "a\tb\tc\naa\tbbb\td\n", "a   b    c\naa  bbb  d\n"},
      {"second column only where a line has it", "a\tb\tc\naaaa\td\n",
       "a     b  c\naaaa  d\n"},
      {"inner block split by a shorter line", "a\tb\tc\nd\te\nf\tgg\th\n",
       "a  b  c\nd  e\nf  gg  h\n"},
      {"characters, not bytes", "\xc3\xa9\xc3\xa9\tx\nabc\ty\n",
       "\xc3\xa9\xc3\xa9   x\nabc  y\n"},
      {"empty cell", "\tb\nxx\tc", "    b\nxx  c"},
      {"trailing tab", "a\t\nbb\tc\n", "a   \nbb  c\n"},
      {"no final line end", "a\tb", "a  b"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AlignTabs(c.text), c.want);
  }
}

}  // namespace
}  // namespace cli
