/*
 * Decodes, encodes, counts and classifies Unicode characters, one at a time and without shared
 * state. DecodeRune takes the length and top bits from the lead byte, then folds in six bits from
 * each further byte. RuneCount walks a text by the sizes DecodeRune returns, and AppendRune writes
 * the same form back. IsPrint leaves the classification to utf8proc's general categories.
 */
#include "platform/base/utf8.hpp"

#include <utf8proc.h>

namespace base {

DecodedRune DecodeRune(std::string_view text) {
  if (text.empty()) {
    return {kRuneError, 0};
  }
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    return {b0, 1};
  }
  int size = 0;
  char32_t rune = 0;
  // The second byte's range depends on the first, which rules out overlong
  // forms, surrogates and values above U+10FFFF in one check.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
    rune = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    rune = b0 & 0x0F;
    if (b0 == 0xE0) {
      // E0 80 to E0 9F would encode values below U+0800, which fit in two bytes.
      low = 0xA0;
    } else if (b0 == 0xED) {
      // ED 9F BF is U+D7FF, the last value before the surrogates.
      high = 0x9F;
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    rune = b0 & 0x07;
    if (b0 == 0xF0) {
      low = 0x90;
    } else if (b0 == 0xF4) {
      high = 0x8F;
    }
  } else {
    return {kRuneError, 1};
  }
  // Only one byte is consumed on failure, so the bytes after it are decoded again on their own.
  if (text.size() < static_cast<std::size_t>(size)) {
    return {kRuneError, 1};
  }
  const unsigned char b1 = byte(1);
  if (b1 < low || b1 > high) {
    return {kRuneError, 1};
  }
  // For E6 97 A5 the value grows from 6 to 0x197 and then to 0x65E5.
  rune = (rune << 6) | (b1 & 0x3F);
  for (int i = 2; i < size; ++i) {
    const unsigned char b = byte(static_cast<std::size_t>(i));
    if (b < 0x80 || b > 0xBF) {
      return {kRuneError, 1};
    }
    rune = (rune << 6) | (b & 0x3F);
  }
  return {rune, size};
}

void AppendRune(std::string& out, char32_t rune) {
  // Replaced before the length is chosen, so a bad value comes out as the three bytes EF BF BD.
  if (rune > kMaxRune || (rune >= 0xD800 && rune <= 0xDFFF)) {
    rune = kRuneError;
  }
  if (rune < 0x80) {
    out += static_cast<char>(rune);
  } else if (rune < 0x800) {
    out += static_cast<char>(0xC0 | (rune >> 6));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    out += static_cast<char>(0xE0 | (rune >> 12));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (rune >> 18));
    out += static_cast<char>(0x80 | ((rune >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  }
}

std::size_t RuneCount(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    // The size is at least 1 while text remains, so the loop ends.
    text.remove_prefix(static_cast<std::size_t>(DecodeRune(text).size));
    ++count;
  }
  return count;
}

bool IsPrint(char32_t rune) {
  // The blank is a space separator, a category the switch turns down; U+00A0 therefore gives
  // false.
  if (rune == U' ') {
    return true;
  }
  if (rune > kMaxRune) {
    return false;
  }
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(rune))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

}  // namespace base
