#pragma once
// A text table in a fixed ruled layout: borders on all sides, centred
// upper-case headers, numbers right-aligned, optional word wrapping, rules
// between rows and merging of repeated cells. Rendering returns the text and
// never touches the terminal, so callers choose the stream.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace table {

struct Options {
  // Re-break cell text into words within at most 30 columns (unless a word
  // is longer); off keeps each cell's own lines as they are.
  bool wrap = true;
  // A rule after every row, not only after the last.
  bool row_lines = false;
  // A non-empty cell equal to the one above is shown blank, and the rule
  // between them is left open over that column.
  bool merge = false;
};

class Table {
 public:
  explicit Table(std::vector<std::string> headers, Options options = {});

  // Adds a row; missing cells are empty.
  void Append(std::vector<std::string> row);

  // The whole table, each line ending in a line feed.
  std::string Render() const;
  // As `Render`, writing each row to `out` as soon as it is laid out. On a
  // stream marked as a terminal (base::MarkTerminal) the cells are shown as
  // `base::TerminalText` escapes them, and measured so.
  void Render(std::ostream& out) const;

 private:
  std::vector<std::string> headers_;
  Options options_;
  std::vector<std::vector<std::string>> rows_;
};

// A header as shown: "_" and "." become blanks, outer white space goes,
// the rest is upper-cased.
std::string HeaderText(std::string_view header);

// True when `cell`, outer white space trimmed, is minus signs followed by
// digits with at most one decimal point (so also for an empty cell): such
// cells are right-aligned.
bool IsNumeric(std::string_view cell);

}  // namespace table
