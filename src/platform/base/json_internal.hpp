#pragma once
// The parts of the JSON decoder shared by its two passes: the syntax check
// in json_scan.cpp and the value builder in json.cpp.

#include <string_view>

#include "platform/base/result.hpp"

namespace base {

inline bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

inline bool isHex(unsigned char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Checks `data` byte by byte with the states of Go's scanner. Returns the
// first syntax error in Go's wording, or none.
Error checkJsonSyntax(std::string_view data);

}  // namespace base
