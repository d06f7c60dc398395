/*
 * Walks UTF-8 text from the front, one decoded rune at a time, to measure, trim or split it.
 * Trimming and word splitting share one white-space test, while line splitting looks at bytes
 * alone. The views handed back point into the caller's text, so that text must outlive them.
 */
#include "platform/table/width.hpp"

#include <utf8proc.h>

#include "platform/base/terminal_text.hpp"
#include "platform/base/utf8.hpp"

namespace table {

int DisplayWidth(std::string_view text) {
  int width = 0;
  while (!text.empty()) {
    // Tested before decoding, since the printable tail of a colour sequence would otherwise be
    // counted: "\x1b[1;31mX\x1b[0m" measures 1, for the X.
    if (const std::size_t skip = base::ColourSequenceLength(text); skip > 0) {
      text.remove_prefix(skip);
      continue;
    }
    const base::DecodedRune d = base::DecodeRune(text);
    text.remove_prefix(static_cast<std::size_t>(d.size));
    width += utf8proc_charwidth(static_cast<utf8proc_int32_t>(d.rune));
  }
  return width;
}

bool IsSpace(char32_t rune) {
  switch (rune) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
      return true;
    default:
      break;
  }
  // The switch has settled everything below 0x100, and values beyond the last rune never reach the
  // category lookup.
  if (rune < 0x100 || rune > base::kMaxRune) {
    return false;
  }
  const utf8proc_category_t category =
      utf8proc_category(static_cast<utf8proc_int32_t>(rune));
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
         category == UTF8PROC_CATEGORY_ZP;
}

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty()) {
    const base::DecodedRune d = base::DecodeRune(text);
    if (!IsSpace(d.rune)) {
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(d.size));
  }
  // Walk forward to find where the trailing white space begins.
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const base::DecodedRune d = base::DecodeRune(text.substr(i));
    i += static_cast<std::size_t>(d.size);
    if (!IsSpace(d.rune)) {
      // Moves only past a non-space rune, so inner blanks survive: for "x y\n" it goes 1, 1, 3, 3
      // and the result is "x y".
      end = i;
    }
  }
  return text.substr(0, end);
}

std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    const base::DecodedRune d = base::DecodeRune(text.substr(i));
    const bool space = IsSpace(d.rune);
    if (space && in_word) {
      words.push_back(text.substr(start, i - start));
      in_word = false;
    } else if (!space && !in_word) {
      start = i;
      in_word = true;
    }
    i += static_cast<std::size_t>(d.size);
  }
  if (in_word) {
    words.push_back(text.substr(start));
  }
  return words;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // Added even when empty: "a\n" gives "a" and "", and empty text gives one empty line.
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace table
