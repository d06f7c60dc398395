#include "platform/table/wrap.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/table/width.hpp"

namespace table {
namespace {

constexpr std::int64_t kOverlongPenalty = 100000;

// The best breaks take quadratic time in the number of words; a cell
// with more words than this (never one of the service's) is filled
// greedily instead, so hostile input cannot stall the program.
constexpr std::size_t kMaxOptimalWords = 500;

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

// Each line takes words while they fit; a word wider than `limit` gets a
// line of its own.
std::vector<std::size_t> greedyBreaks(const std::vector<std::int64_t>& widths,
                                      std::int64_t limit) {
  std::vector<std::size_t> starts;
  std::int64_t length = 0;
  for (std::size_t k = 0; k < widths.size(); ++k) {
    if (k == 0 || length + 1 + widths[k] > limit) {
      starts.push_back(k);
      length = widths[k];
    } else {
      length += 1 + widths[k];
    }
  }
  return starts;
}

std::vector<std::size_t> optimalBreaks(const std::vector<std::int64_t>& widths,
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
  std::vector<std::int64_t> cost(n + 1, 0);
  std::vector<std::size_t> next(n + 1, n);
  for (std::size_t i = n; i-- > 0;) {
    if (length(i, n) <= limit) {
      cost[i] = 0;
      next[i] = n;
      continue;
    }
    cost[i] = std::numeric_limits<std::int64_t>::max();
    next[i] = i + 1;
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::int64_t line = length(i, j);
      const std::int64_t d = limit - line;
      std::int64_t c = d * d + cost[j];
      if (line > limit) {
        // Longer lines only cost more from here on.
        if (d * d + kOverlongPenalty >= cost[i]) {
          break;
        }
        c += kOverlongPenalty;
      }
      if (c < cost[i]) {
        cost[i] = c;
        next[i] = j;
      }
    }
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
  const std::vector<std::size_t> starts = words.size() <= kMaxOptimalWords
                                              ? optimalBreaks(widths, limit)
                                              : greedyBreaks(widths, limit);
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
