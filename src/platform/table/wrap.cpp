#include "platform/table/wrap.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/table/width.hpp"

namespace table {
namespace {

constexpr std::int64_t kOverlongPenalty = 100000;

// Stands for a line that a cost table leaves out; compares equal to itself.
constexpr std::int64_t kNoLine = std::numeric_limits<std::int64_t>::max();

std::string joinWords(const std::vector<std::string_view>& words,
                      std::size_t from, std::size_t to) {
  std::string line;
  for (std::size_t k = from; k < to; ++k) {
    if (k > from) {
      line += ' ';
    }
    line += words[k];
  }
  return line;
}

// Where the next line starts, `col`, and what the text costs from the
// line before it on.
struct Choice {
  std::int64_t cost;
  std::size_t col;
};

// The break after a line starting at word `row` is chosen among columns
// `col` > `row`, each costing `cost(row, col)`: the line of words
// row..col-1 plus the best cost from `col` on. Rows are settled from the
// last word backwards and each settled row becomes a column.
//
// The squared shortfall is a convex function of the difference of two
// increasing positions, so for rows r' < r and columns c < c' it obeys
// cost(r', c) + cost(r, c') <= cost(r', c') + cost(r, c). Hence a column
// that is no worse than a larger one at some row stays no worse at every
// smaller row, and each column is the best, smallest on ties, for one run
// of rows. `Candidates` keeps those runs, so each row costs a lookup and
// each column a binary search instead of a scan of all columns.
//
// The table of the lines that fit leaves the others out (kNoLine). A line
// from a smaller row to the same column is longer, so each column drops
// out below some row, the larger columns first; with a tie of two
// left-out lines counted as a win for the smaller column, the rule above
// still holds.
template <typename Cost>
class Candidates {
 public:
  explicit Candidates(Cost cost) : cost_(cost) {}

  // Offers column `col`, smaller than every column offered before, once
  // all rows above `last_row` are settled.
  void Add(std::size_t col, std::size_t last_row) {
    while (runs_.size() > front_) {
      const Run& back = runs_.back();
      const std::size_t top = std::min(back.top, last_row);
      if (wins(top, col, back.col)) {
        runs_.pop_back();
        continue;
      }
      if (!wins(0, col, back.col)) {
        return;
      }
      // `col` wins at `low` and loses at `high`.
      std::size_t low = 0;
      std::size_t high = top;
      while (high - low > 1) {
        const std::size_t mid = low + (high - low) / 2;
        (wins(mid, col, back.col) ? low : high) = mid;
      }
      runs_.push_back(Run{col, low});
      return;
    }
    runs_.push_back(Run{col, last_row});
  }

  // The best column for `row`; rows must come in decreasing order, each
  // below the `last_row` of every column offered so far.
  Choice Best(std::size_t row) {
    while (runs_.size() - front_ >= 2 && runs_[front_ + 1].top >= row) {
      ++front_;
    }
    const std::size_t col = runs_[front_].col;
    return Choice{cost_(row, col), col};
  }

 private:
  // `col` is the best column for rows from the next run's top + 1 (from
  // 0 for the last run) up to `top`.
  struct Run {
    std::size_t col;
    std::size_t top;
  };

  // Whether the smaller column `col` is no worse than `other` at `row`.
  bool wins(std::size_t row, std::size_t col, std::size_t other) const {
    return cost_(row, col) <= cost_(row, other);
  }

  Cost cost_;
  std::vector<Run> runs_;  // columns decreasing, runs from high rows down
  std::size_t front_ = 0;  // runs before it lie above every row still due
};

// The over-width penalty breaks the inequality: the two middle lines of
// it, (r', c) and (r, c'), can both be over the width while of the
// shortest and the longest only the longest is, and the squared terms
// differ by just twice the product of the two offsets, far below the
// penalty at table widths. The search therefore runs on two tables that
// each keep the inequality, the lines that fit and all lines with the
// penalty added, and takes the better answer, the first on a tie since
// its columns are the smaller. A line that fits costs more in the second
// than in the first, so the second only wins with a line over the width.
std::vector<std::size_t> bestBreaks(const std::vector<std::int64_t>& widths,
                                    std::int64_t limit) {
  const std::size_t n = widths.size();
  std::vector<std::int64_t> prefix(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) {
    prefix[k + 1] = prefix[k] + widths[k];
  }
  // Width of words i..j-1 on one line.
  const auto length = [&](std::size_t i, std::size_t j) {
    return prefix[j] - prefix[i] + static_cast<std::int64_t>(j - i - 1);
  };
  // The last line costs nothing when it fits; one that does not fit is
  // never chosen, unless it is a single word, which is the last line of
  // every choice alike. Rows from `settled` on end with the last line.
  std::size_t settled = n == 0 ? 0 : n - 1;
  while (settled > 0 && length(settled - 1, n) <= limit) {
    --settled;
  }
  std::vector<std::int64_t> best(n + 1, 0);
  std::vector<std::size_t> next(n + 1, n);
  const auto shortfall = [&](std::size_t row, std::size_t col) {
    const std::int64_t d = limit - length(row, col);
    return d * d;
  };
  Candidates fitting([&](std::size_t row, std::size_t col) {
    return length(row, col) <= limit ? shortfall(row, col) + best[col]
                                     : kNoLine;
  });
  Candidates penalised([&](std::size_t row, std::size_t col) {
    return shortfall(row, col) + kOverlongPenalty + best[col];
  });
  std::size_t offered = n;
  for (std::size_t row = settled; row-- > 0;) {
    // Column n, the rest as the last line, is left out: it does not fit.
    while (offered > row + 1) {
      --offered;
      fitting.Add(offered, row);
      penalised.Add(offered, row);
    }
    const Choice a = fitting.Best(row);
    const Choice b = penalised.Best(row);
    const Choice choice = a.cost <= b.cost ? a : b;
    best[row] = choice.cost;
    next[row] = choice.col;
  }
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < n; i = next[i]) {
    starts.push_back(i);
  }
  return starts;
}

}  // namespace

std::vector<std::string> WrapWords(const std::vector<std::string_view>& words,
                                   int limit) {
  std::vector<std::string> lines;
  if (words.empty()) {
    return lines;
  }
  std::vector<std::int64_t> widths;
  widths.reserve(words.size());
  for (std::string_view word : words) {
    widths.push_back(DisplayWidth(word));
  }
  const std::vector<std::size_t> starts =
      bestBreaks(widths, std::max(limit, 0));
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end =
        k + 1 < starts.size() ? starts[k + 1] : words.size();
    lines.push_back(joinWords(words, starts[k], end));
  }
  return lines;
}

WrappedCell WrapCell(std::string_view text, int max_width) {
  int text_width = 0;
  for (std::string_view line : SplitLines(text)) {
    text_width = std::max(text_width, DisplayWidth(line));
  }
  const int start = std::min(text_width, max_width);
  const std::vector<std::string_view> words = SplitWords(text);
  int limit = start;
  for (std::string_view word : words) {
    limit = std::max(limit, DisplayWidth(word));
  }
  WrappedCell cell;
  cell.lines = WrapWords(words, limit);
  if (cell.lines.empty()) {
    cell.lines.emplace_back();
  }
  cell.width = start;
  for (const std::string& line : cell.lines) {
    cell.width = std::max(cell.width, DisplayWidth(line));
  }
  return cell;
}

}  // namespace table
