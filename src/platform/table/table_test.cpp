/*
 * Compares whole rendered tables with literal drawings, so borders, padding and line ends are all
 * checked at once. The cases cover alignment, terminal escaping, wide characters, wrapping,
 * merging and uneven rows, and the last test calls the two helper functions directly. Most tests
 * render to a string; the escaping test writes to streams, because only there can the terminal
 * mark be set.
 */
#include "platform/table/table.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/base/terminal_stream.hpp"

namespace table {
namespace {

TEST(Table, DrawsBordersCentredHeadersAndAlignsNumbers) {
  Table t({"date", "Total-Log-Count", "log_type.name"});
  t.Append({"2017-06-01", "12", "app"});
  t.Append({"2017", "5", "a b"});
  // The trailing empty cell counts as numeric, which does not show because it is blank either way.
  t.Append({"x", "-1.5", ""});
  EXPECT_EQ(t.Render(),
            "+------------+-----------------+---------------+\n"
            "|    DATE    | TOTAL-LOG-COUNT | LOG TYPE NAME |\n"
            "+------------+-----------------+---------------+\n"
            "| 2017-06-01 |              12 | app           |\n"
            "|       2017 |               5 | a b           |\n"
            "| x          |            -1.5 |               |\n"
            "+------------+-----------------+---------------+\n");
}

// The title sequence grows to ten visible columns once escaped and sets the column width. The
// colour sequence passes through and takes no columns, so "red" is padded by seven. The carriage
// return is shown as two characters, while the line feed still splits the cell.
TEST(Table, EscapesCellsOnlyOnATerminalAndMeasuresThemEscaped) {
  Table t({"name", "value"}, Options{.wrap = false});
  t.Append({"Title", "\x1b]0;t\a"});
  t.Append({"Colour", "\x1b[31mred\x1b[0m"});
  t.Append({"Lines", "a\r\nb"});

  std::ostringstream terminal;
  base::MarkTerminal(terminal, true);
  t.Render(terminal);
  EXPECT_EQ(terminal.str(),
            "+--------+------------+\n"
            "|  NAME  |   VALUE    |\n"
            "+--------+------------+\n"
            "| Title  | \\x1b]0;t\\a |\n"
            "| Colour | \x1b[31mred\x1b[0m        |\n"
            "| Lines  | a\\r        |\n"
            "|        | b          |\n"
            "+--------+------------+\n");

  std::ostringstream pipe;
  t.Render(pipe);
  // Without the mark the stream gets the same bytes as the string form, raw escape included.
  EXPECT_EQ(pipe.str(), t.Render());
  EXPECT_NE(pipe.str().find("\x1b]0;t\a"), std::string::npos);
}

// Each of these East Asian characters takes two columns, so three of them fill six although they
// are nine bytes in UTF-8. Without wrapping, the leading blanks of the second line survive.
TEST(Table, MeasuresWideCharactersAndKeepsOwnLinesWithoutWrap) {
  Table t({"name", "value"}, Options{.wrap = false});
  t.Append({"日本語", "x"});
  t.Append({"ab", "中文テキスト"});
  t.Append({"multi", "line one\n  line two"});
  EXPECT_EQ(t.Render(),
            "+--------+--------------+\n"
            "|  NAME  |    VALUE     |\n"
            "+--------+--------------+\n"
            "| 日本語 | x            |\n"
            "| ab     | 中文テキスト |\n"
            "| multi  | line one     |\n"
            "|        |   line two   |\n"
            "+--------+--------------+\n");
}

// Filling lines greedily would give 26, 10 and 25 columns; the expected breaks give the more even
// 15, 21 and 25. The line feed inside the cell acts as an ordinary word gap. The column is 30 wide
// although no drawn line is longer than 25.
TEST(Table, WrapsWordsWithLeastRaggedBreaks) {
  const std::string a(15, 'a');
  const std::string b(10, 'b');
  const std::string c(10, 'c');
  const std::string d(25, 'd');
  Table t({"msg", "n"});
  t.Append({a + " " + b + "\n" + c + " " + d, "7"});
  EXPECT_EQ(t.Render(),
            "+--------------------------------+---+\n"
            "|              MSG               | N |\n"
            "+--------------------------------+---+\n"
            "| aaaaaaaaaaaaaaa                | 7 |\n"
            "| bbbbbbbbbb cccccccccc          |   |\n"
            "| ddddddddddddddddddddddddd      |   |\n"
            "+--------------------------------+---+\n");
}

// Adding "GOES" to the first line's 28 columns would make 33, past the limit of 30, so it moves
// down. The second line leaves 23 blanks, 11 of them on the left.
TEST(Table, WrapsLongHeadersAndCountsThemAtMostThirty) {
  Table t({"a_very_long_header_name_that_goes_on"});
  t.Append({"1"});
  EXPECT_EQ(t.Render(),
            "+--------------------------------+\n"
            "|  A VERY LONG HEADER NAME THAT  |\n"
            "|            GOES ON             |\n"
            "+--------------------------------+\n"
            "|                              1 |\n"
            "+--------------------------------+\n");
}

// The third row merges its date but not its count, and the fourth the other way round, so the rule
// opens over one column at a time. The two empty rows are equal but stay separated, because empty
// cells never merge.
TEST(Table, MergesRepeatedCellsAndOpensTheRuleAbove) {
  Table t({"date", "count"}, Options{.row_lines = true, .merge = true});
  t.Append({"d1", "1"});
  t.Append({"d1", "1"});
  t.Append({"d1", "2"});
  t.Append({"d2", "2"});
  t.Append({"", ""});
  t.Append({"", ""});
  EXPECT_EQ(t.Render(),
            "+------+-------+\n"
            "| DATE | COUNT |\n"
            "+------+-------+\n"
            "| d1   |     1 |\n"
            "+      +       +\n"
            "|      |       |\n"
            "+      +-------+\n"
            "|      |     2 |\n"
            "+------+       +\n"
            "| d2   |       |\n"
            "+------+-------+\n"
            "|      |       |\n"
            "+------+-------+\n"
            "|      |       |\n"
            "+------+-------+\n");
}

TEST(Table, MergesWithoutRowLinesOnlyBlanksTheCell) {
  Table t({"k"}, Options{.merge = true});
  t.Append({"x"});
  t.Append({"x"});
  EXPECT_EQ(t.Render(),
            "+---+\n"
            "| K |\n"
            "+---+\n"
            "| x |\n"
            "|   |\n"
            "+---+\n");
}

// With no rows the rule under the header is followed directly by the closing border.
TEST(Table, EmptyTableHasHeaderAndBordersOnly) {
  Table t({"alias", "type"});
  EXPECT_EQ(t.Render(),
            "+-------+------+\n"
            "| ALIAS | TYPE |\n"
            "+-------+------+\n"
            "+-------+------+\n");
}

TEST(Table, IgnoresColourSequencesAndPadsShortRows) {
  Table t({"a", "b"});
  t.Append({"\x1b[31mred\x1b[0m"});
  // The third cell has no header, so it adds a column with a blank title, and the shorter row
  // above is padded to match.
  t.Append({"x", "y", "extra"});
  EXPECT_EQ(t.Render(),
            "+-----+---+-------+\n"
            "|  A  | B |       |\n"
            "+-----+---+-------+\n"
            "| \x1b[31mred\x1b[0m |   |       |\n"
            "| x   | y | extra |\n"
            "+-----+---+-------+\n");
}

TEST(Table, HeaderTextAndNumericRule) {
  EXPECT_EQ(HeaderText(" _space.id_ "), "SPACE ID");
  // Covers letters with unusual case rules: the sharp s and the ligature stay as they are, the
  // digraph gets its capital form, and the dotless i becomes a plain I.
  EXPECT_EQ(HeaderText("größe ǆ ﬁ ı"), "GRÖßE Ǆ ﬁ I");
  // An empty cell and a lone point pass because no digit is required; a plus sign, an exponent or
  // a second point fails.
  const struct {
    const char* cell;
    bool numeric;
  } cases[] = {
      {"12", true},   {"-3.5", true}, {"--5", true},    {"", true},
      {"  7 ", true}, {".", true},    {"1.2.3", false}, {"2017-06-01", false},
      {"abc", false}, {"+5", false},  {"5-", false},    {"1e3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(IsNumeric(c.cell), c.numeric);
  }
}

}  // namespace
}  // namespace table
