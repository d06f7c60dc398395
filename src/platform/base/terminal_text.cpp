/*
 * Rewrites text for a terminal in one pass, deciding at each position whether to copy or to show
 * an escape. Harmless bytes, colour sequences and permitted line ends are tried first, then the
 * remaining ASCII controls, and what is left is decoded as UTF-8.
 */
#include "platform/base/terminal_text.hpp"

#include "platform/base/utf8.hpp"

namespace base {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, std::string_view prefix, unsigned value) {
  out += prefix;
  out += kHex[(value >> 4) & 0xF];
  out += kHex[value & 0xF];
}

// Go's one-letter escapes; null for a control without one.
const char* letterEscape(unsigned char c) {
  switch (c) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    case '\v':
      return "\\v";
    default:
      return nullptr;
  }
}

bool passesAsIs(unsigned char c) {
  return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n';
}

}  // namespace

std::size_t ColourSequenceLength(std::string_view text) {
  // The shortest sequence, ESC [ m, has three bytes. ESC [ 1 m gives 4; one cut off before its m
  // gives 0 and is escaped.
  if (text.size() < 3 || text[0] != '\x1b' || text[1] != '[') {
    return 0;
  }
  for (std::size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'm') {
      return i + 1;
    }
    if (!(c >= '0' && c <= '9') && c != ';') {
      return 0;
    }
  }
  return 0;
}

std::string TerminalText(std::string_view text, LineEnds ends) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (passesAsIs(c)) {
      out += text[i];
      ++i;
      continue;
    }
    if (c == 0x1B) {
      if (const std::size_t colour = ColourSequenceLength(text.substr(i))) {
        out += text.substr(i, colour);
        i += colour;
        continue;
      }
    }
    // Passes the carriage return alone; the line feed is copied in the next round.
    if (c == '\r' && ends == LineEnds::kKeepCrLf && i + 1 < text.size() &&
        text[i + 1] == '\n') {
      out += '\r';
      ++i;
      continue;
    }
    // An escape character that starts no colour sequence ends up here as \x1b, and DEL as \x7f.
    if (c < 0x80) {
      if (const char* letter = letterEscape(c)) {
        out += letter;
      } else {
        appendHex(out, "\\x", c);
      }
      ++i;
      continue;
    }
    const DecodedRune d = DecodeRune(text.substr(i));
    const auto size = static_cast<std::size_t>(d.size);
    if (size == 1) {
      // Not UTF-8: a terminal reading another encoding may take a byte of
      // the C1 range for a control; the bytes above it are characters there.
      if (c <= 0x9F) {
        appendHex(out, "\\x", c);
      } else {
        out += text[i];
      }
    } else if (d.rune <= 0x9F) {
      appendHex(out, "\\u00", static_cast<unsigned>(d.rune));
    } else {
      out += text.substr(i, size);
    }
    i += size;
  }
  return out;
}

}  // namespace base
