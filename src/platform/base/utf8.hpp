#pragma once
// UTF-8 decoding with the rules of the Go runtime the host and the service
// are written in: an invalid or truncated sequence decodes as U+FFFD one byte
// long, so every byte sequence walks forward and nothing is ever rejected.
// Formatting, JSON escaping and table layout all need to agree on this.

#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct DecodedRune {
  char32_t rune;
  int size;  // bytes consumed; 1 for an invalid sequence, 0 only for empty
};

// Decodes the first character of `text`.
DecodedRune DecodeRune(std::string_view text);

// Appends the UTF-8 form of `rune`; surrogates and values above U+10FFFF
// are written as U+FFFD.
void AppendRune(std::string& out, char32_t rune);

// The number of characters in `text`, invalid bytes counting one each.
std::size_t RuneCount(std::string_view text);

// True for letters, marks, numbers, punctuation, symbols and the ASCII blank:
// the characters a quoted text shows as they are.
bool IsPrint(char32_t rune);

}  // namespace base
