#pragma once
// Breaking cell text into lines for a column of limited width. The break
// points minimise the sum, over all lines but the last, of the squared
// shortfall from the width; a line over the width costs 100000 more.

#include <string>
#include <string_view>
#include <vector>

namespace table {

// Cells are wrapped to at most this many columns unless a word is longer.
inline constexpr int kMaxCellWidth = 30;

// Lines of `words` (joined by single blanks) for a column `limit` wide; a
// negative `limit` counts as 0.
std::vector<std::string> WrapWords(const std::vector<std::string_view>& words,
                                   int limit);

struct WrappedCell {
  std::vector<std::string> lines;  // never empty
  int width = 0;                   // what the cell asks of its column
};

// Wraps `text` as a table cell: line feeds count as blanks, the width starts
// as the widest line of `text` but at most `max_width`, and grows to the
// longest word.
WrappedCell WrapCell(std::string_view text, int max_width = kMaxCellWidth);

}  // namespace table
