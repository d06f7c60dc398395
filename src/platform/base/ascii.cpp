/*
 * Folds and trims text byte by byte against ASCII values, independent of the locale. The trimming
 * functions return views into the caller's text, which must outlive them.
 */
#include "platform/base/ascii.hpp"

#include <algorithm>
#include <system_error>

namespace base {

std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    c = AsciiLower(c);
  }
  return lowered;
}

bool EqualFold(std::string_view a, std::string_view b) {
  // Given both ends, std::equal also compares the lengths, so a mere prefix does not match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return AsciiLower(x) == AsciiLower(y);
  });
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) {
    return {};
  }
  // A character that is not white space exists here, so last is found and is at least first.
  const std::size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::string ErrnoText(int error) {
  std::string text = std::error_code(error, std::system_category()).message();
  if (!text.empty()) {
    text[0] = AsciiLower(text[0]);
  }
  return text;
}

}  // namespace base
