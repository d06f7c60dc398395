/*
 * Replaces the tabs in a text with blanks so that cells line up in columns, with at least two
 * blanks after the longest cell. AlignTabs splits the text into lines and cells, then Aligner
 * measures and writes them. A column width holds only for a run of neighbouring lines that have a
 * tab there, so lists separated by a line without tabs do not affect each other.
 */
#include "platform/cli/tabwriter.hpp"

#include <algorithm>
#include <vector>

#include "platform/base/utf8.hpp"

namespace cli {

namespace {

constexpr size_t kPadding = 2;
constexpr size_t kMinWidth = 1;

// `text` points into the string given to AlignTabs, which must outlive the Aligner.
struct Cell {
  std::string_view text;
  size_t width = 0;
};
using Line = std::vector<Cell>;

class Aligner {
 public:
  explicit Aligner(std::vector<Line> lines) : lines_(std::move(lines)) {}

  std::string Run() {
    format(0, lines_.size());
    return std::move(out_);
  }

 private:
  // Finds the blocks of consecutive lines that have a cell in the next
  // column, fixes that column's width per block and recurses for the columns
  // to its right; lines outside any block are written as they come.
  void format(size_t line0, size_t line1) {
    const size_t column = widths_.size();
    for (size_t at = line0; at < line1; ++at) {
      if (column + 1 >= lines_[at].size()) {
        continue;
      }
      write(line0, at);
      line0 = at;
      // For the cells "ab" and "abcd" the width grows from 1 to 4 and then to 6, so "ab" is
      // followed by four blanks and "abcd" by two.
      size_t width = kMinWidth;
      for (; at < line1 && column + 1 < lines_[at].size(); ++at) {
        width = std::max(width, lines_[at][column].width + kPadding);
      }
      widths_.push_back(width);
      format(line0, at);
      widths_.pop_back();
      line0 = at;
      if (at == line1) {
        break;
      }
    }
    write(line0, line1);
  }

  void write(size_t line0, size_t line1) {
    for (size_t at = line0; at < line1; ++at) {
      const Line& line = lines_[at];
      for (size_t j = 0; j < line.size(); ++j) {
        out_ += line[j].text;
        // The last cell of a line is not padded, so no blanks are added at line ends.
        if (j < widths_.size() && j + 1 < line.size()) {
          out_.append(widths_[j] - std::min(widths_[j], line[j].width), ' ');
        }
      }
      // A line break at the end of the input yields an empty last line, so omitting the break
      // after the last line keeps their number unchanged.
      if (at + 1 < lines_.size()) {
        out_ += '\n';
      }
    }
  }

  std::vector<Line> lines_;
  std::vector<size_t> widths_;
  std::string out_;
};

}  // namespace

std::string AlignTabs(std::string_view text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    const std::string_view row =
        text.substr(start, end == std::string_view::npos ? end : end - start);
    Line line;
    size_t cell_start = 0;
    while (true) {
      const size_t tab = row.find('\t', cell_start);
      const std::string_view cell = row.substr(
          cell_start, tab == std::string_view::npos ? tab : tab - cell_start);
      line.push_back({cell, base::RuneCount(cell)});
      if (tab == std::string_view::npos) {
        break;
      }
      cell_start = tab + 1;
    }
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return Aligner(std::move(lines)).Run();
}

}  // namespace cli
