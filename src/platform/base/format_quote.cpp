/*
 * Writes text and single runes as Go literals. `quoteWith` walks the text rune by rune, writes
 * undecodable bytes as \x escapes itself and leaves the rest to `appendEscapedRune`, which also
 * serves rune literals through its `quote` argument. `canBackquote` tells a caller whether the raw
 * form would do instead.
 */
#include <string>

#include "platform/base/format.hpp"
#include "platform/base/format_internal.hpp"
#include "platform/base/utf8.hpp"

namespace base {

// Appends `r` as it appears inside a Go quoted literal delimited by `quote`.
void appendEscapedRune(std::string& out, char32_t r, char quote,
                       bool ascii_only) {
  // This comes before the printable test, which would let the delimiter and the backslash through
  // bare.
  if (r == static_cast<char32_t>(quote) || r == U'\\') {
    out += '\\';
    AppendRune(out, r);
    return;
  }
  if (ascii_only ? (r < 0x80 && IsPrint(r)) : IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  switch (r) {
    case U'\a':
      out += "\\a";
      return;
    case U'\b':
      out += "\\b";
      return;
    case U'\f':
      out += "\\f";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (r < U' ' || r == 0x7F) {
    out += "\\x";
    out += kLowerHex[r >> 4];
    out += kLowerHex[r & 0xF];
    return;
  }
  if (r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) {
    r = kRuneError;
  }
  const bool wide = r >= 0x10000;
  out += wide ? "\\U" : "\\u";
  for (int s = wide ? 28 : 12; s >= 0; s -= 4) {
    out += kLowerHex[(r >> s) & 0xF];
  }
}

std::string quoteWith(std::string_view text, bool ascii_only) {
  std::string out = "\"";
  while (!text.empty()) {
    const DecodedRune d = DecodeRune(text);
    // The size tells a bad byte from a `kRuneError` properly encoded in the text, which takes more
    // than one byte.
    if (d.size == 1 && d.rune == kRuneError) {
      const auto c = static_cast<unsigned char>(text[0]);
      out += "\\x";
      out += kLowerHex[c >> 4];
      out += kLowerHex[c & 0xF];
    } else {
      appendEscapedRune(out, d.rune, '"', ascii_only);
    }
    text.remove_prefix(static_cast<std::size_t>(d.size));
  }
  out += '"';
  return out;
}

bool canBackquote(std::string_view s) {
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    s.remove_prefix(static_cast<std::size_t>(d.size));
    if (d.size > 1) {
      if (d.rune == 0xFEFF) {
        return false;  // invisible, so it would be lost between back quotes
      }
      continue;
    }
    // Only single bytes get here. Tab is the one control character allowed; an empty text passes.
    if (d.rune == kRuneError || (d.rune < U' ' && d.rune != U'\t') ||
        d.rune == U'`' || d.rune == 0x7F) {
      return false;
    }
  }
  return true;
}

std::string Quote(std::string_view text) {
  return quoteWith(text, false);
}

}  // namespace base
