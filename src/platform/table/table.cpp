/*
 * Lays out a text table in two passes. Append just stores rows; Render first breaks the headers
 * and cells into lines and finds the column widths, then draws borders and rows from those
 * layouts. Two passes are needed because the last row can still widen a column that the top border
 * already shows. Alignment and merging are decided from the cell text, not from its broken lines.
 */
#include "platform/table/table.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <sstream>
#include <utility>

#include "platform/base/terminal_stream.hpp"
#include "platform/base/terminal_text.hpp"
#include "platform/base/utf8.hpp"
#include "platform/table/width.hpp"
#include "platform/table/wrap.hpp"

namespace table {
namespace {

enum class Align { kLeft, kRight, kCentre };

// What one cell shows and what it asks of its column.
struct Layout {
  std::vector<std::string> lines;
  // Counted in display columns, not bytes, so wide characters and colour sequences line up.
  int width = 0;
};

// The wrapped width is taken from WrapCell, not measured from the lines, since it can exceed the
// longest of them.
Layout layOut(std::string_view text, bool wrap) {
  if (wrap) {
    WrappedCell cell = WrapCell(text);
    return Layout{std::move(cell.lines), cell.width};
  }
  Layout layout;
  for (std::string_view line : SplitLines(text)) {
    layout.lines.emplace_back(line);
    layout.width = std::max(layout.width, DisplayWidth(line));
  }
  return layout;
}

void appendAligned(std::string& out, std::string_view text, int width,
                   Align align) {
  // Render caps a header's share of the width but never cuts its text, so a line can be wider than
  // its column. It then gets no padding; a negative count would turn into a huge size_t.
  const int spare = std::max(0, width - DisplayWidth(text));
  int left = 0;
  if (align == Align::kRight) {
    left = spare;
  } else if (align == Align::kCentre) {
    // An odd blank goes to the right: five spare columns split into 2 and 3.
    left = spare / 2;
  }
  out.append(static_cast<std::size_t>(left), ' ');
  out += text;
  out.append(static_cast<std::size_t>(spare - left), ' ');
}

void appendRule(std::string& out, const std::vector<int>& widths,
                const std::vector<bool>& open) {
  out += '+';
  for (std::size_t c = 0; c < widths.size(); ++c) {
    // An index past the end counts as closed, so an empty vector draws an unbroken rule.
    const bool blank = c < open.size() && open[c];
    out.append(static_cast<std::size_t>(widths[c]) + 2, blank ? ' ' : '-');
    out += '+';
  }
  out += '\n';
}

// Lines of one table row; `blank[c]` hides a cell's text but keeps its
// height.
void appendRow(std::string& out, const std::vector<Layout>& cells,
               const std::vector<int>& widths, const std::vector<Align>& aligns,
               const std::vector<bool>& blank) {
  // Starts at 1 so that a row without any text still takes one line.
  std::size_t height = 1;
  for (const Layout& cell : cells) {
    height = std::max(height, cell.lines.size());
  }
  for (std::size_t k = 0; k < height; ++k) {
    out += '|';
    for (std::size_t c = 0; c < widths.size(); ++c) {
      std::string_view text;
      // Headers can be fewer than the columns, and a cell can have fewer lines than its row; both
      // leave blanks.
      if (c < cells.size() && k < cells[c].lines.size() &&
          !(c < blank.size() && blank[c])) {
        text = cells[c].lines[k];
      }
      out += ' ';
      appendAligned(out, text, widths[c], aligns[c]);
      out += " |";
    }
    out += '\n';
  }
}

}  // namespace

std::string HeaderText(std::string_view header) {
  std::string spaced(header);
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  std::replace(spaced.begin(), spaced.end(), '.', ' ');
  // Trimming comes after the replacement so that outer underscores and dots vanish too. The result
  // is a view into `spaced`, which must stay unchanged while the loop runs.
  std::string_view trimmed = TrimSpace(spaced);
  std::string upper;
  while (!trimmed.empty()) {
    const base::DecodedRune d = base::DecodeRune(trimmed);
    trimmed.remove_prefix(static_cast<std::size_t>(d.size));
    // Simple case mapping only: the sharp s has no upper-case single
    // character there, though the library offers the capital sharp s.
    const char32_t rune = d.rune == U'\u00df'
                              ? d.rune
                              : static_cast<char32_t>(utf8proc_toupper(
                                    static_cast<utf8proc_int32_t>(d.rune)));
    base::AppendRune(upper, rune);
  }
  return upper;
}

bool IsNumeric(std::string_view cell) {
  std::string_view text = TrimSpace(cell);
  // Minus signs count only in front, so "--5" passes while "5-" and "2017-06-01" fail.
  while (!text.empty() && text.front() == '-') {
    text.remove_prefix(1);
  }
  int points = 0;
  for (char c : text) {
    if (c == '.') {
      ++points;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return points <= 1;
}

Table::Table(std::vector<std::string> headers, Options options)
    : headers_(std::move(headers)), options_(options) {}

void Table::Append(std::vector<std::string> row) {
  rows_.push_back(std::move(row));
}

std::string Table::Render() const {
  std::ostringstream out;
  Render(out);
  return out.str();
}

void Table::Render(std::ostream& sink) const {
  // The longest row can add columns beyond the headers; these get an empty header cell.
  std::size_t columns = headers_.size();
  for (const auto& row : rows_) {
    columns = std::max(columns, row.size());
  }
  // Cells come from outside; on a terminal they are laid out as they will
  // be shown, escapes and all, so the columns still line up.
  const bool terminal = base::IsTerminal(sink);
  std::vector<std::vector<std::string>> escaped;
  if (terminal) {
    escaped.reserve(rows_.size());
    for (const auto& row : rows_) {
      std::vector<std::string>& shown = escaped.emplace_back();
      shown.reserve(row.size());
      for (const std::string& cell : row) {
        shown.push_back(base::TerminalText(cell));
      }
    }
  }
  // Binds to one of the two without copying. The views from `cellText` point into it, so neither
  // may change before Render ends.
  const auto& rows = terminal ? escaped : rows_;
  const auto cellText = [&](std::size_t r, std::size_t c) -> std::string_view {
    return c < rows[r].size() ? std::string_view(rows[r][c])
                              : std::string_view();
  };

  std::vector<int> widths(columns, 0);
  std::vector<Layout> header;
  for (std::size_t c = 0; c < headers_.size(); ++c) {
    header.push_back(layOut(HeaderText(headers_[c]), options_.wrap));
    // Only the header is capped here; a wider body cell still widens the column below.
    widths[c] = std::min(header.back().width, kMaxCellWidth);
  }
  std::vector<std::vector<Layout>> body(rows_.size());
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      body[r].push_back(layOut(cellText(r, c), options_.wrap));
      widths[c] = std::max(widths[c], body[r].back().width);
    }
  }

  // Written row by row: padding can make the text far larger than the
  // cells, so it is never held whole.
  std::string out;
  const auto flush = [&] {
    sink << out;
    out.clear();
  };
  const std::vector<bool> closed;
  appendRule(out, widths, closed);
  if (!headers_.empty()) {
    appendRow(out, header, widths, std::vector<Align>(columns, Align::kCentre),
              closed);
    appendRule(out, widths, closed);
  }
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    std::vector<Align> aligns(columns);
    std::vector<bool> merged(columns, false);
    for (std::size_t c = 0; c < columns; ++c) {
      const std::string_view text = cellText(r, c);
      // Alignment goes by cell, not by column: "2017" stands right even under a date that stands
      // left.
      aligns[c] = IsNumeric(text) ? Align::kRight : Align::kLeft;
      // Compares with the real text above, not with what was drawn, so in a run of equal cells
      // everything after the first is blank.
      merged[c] = options_.merge && r > 0 && !text.empty() &&
                  text == cellText(r - 1, c);
    }
    // The rule is drawn ahead of its lower row because its openings depend on which cells of that
    // row repeat the one above.
    if (r > 0 && options_.row_lines) {
      appendRule(out, widths, merged);
    }
    appendRow(out, body[r], widths, aligns, merged);
    flush();
  }
  appendRule(out, widths, closed);
  // Also writes the top border and header when there were no rows to flush them.
  flush();
}

}  // namespace table
