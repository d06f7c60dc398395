#pragma once
// ASCII-only text helpers for protocol words: header names and values, flag
// names, JSON member names. Bytes outside ASCII pass through unchanged, so
// UTF-8 text is never folded or cut in the middle of a character.

#include <string>
#include <string_view>

namespace base {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The value of the hexadecimal digit `c`, or -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// `text` with its ASCII capitals made small.
std::string AsciiLowered(std::string_view text);

// True when `a` and `b` differ at most in the case of ASCII letters.
bool EqualFold(std::string_view a, std::string_view b);

// `text` without leading and trailing blanks and tabs.
std::string_view TrimBlanks(std::string_view text);

// `text` without leading and trailing ASCII white space (" \t\n\v\f\r").
std::string_view TrimSpace(std::string_view text);

// The system's text for the error number `error` as Go spells it: lower
// case at the start ("no such file or directory").
std::string ErrnoText(int error);

}  // namespace base
