/*
 * Checks terminal escaping in two ways: tables pin the exact output for chosen inputs, and a sweep
 * over byte pairs tests a property of the output. In the tables, colour sequences, tabs and line
 * feeds stay as they are, while other controls turn into visible escapes. The first table uses the
 * default line-end mode, where even a full CR LF loses its CR; the second passes kKeepCrLf. The
 * sweep reads the output back with ColourSequenceLength and DecodeRune, so it leans on the same
 * decoding rules as the rest of the library.
 */
#include "platform/base/terminal_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/utf8.hpp"

namespace base {
namespace {

using namespace std::string_literals;

TEST(TerminalText, ShowsControlsAndSequencesAsEscapes) {
  struct Case {
    const char* name;
    // A std::string rather than a C string, because the NUL row has to carry its zero byte; its
    // literal needs the s suffix for the same reason.
    std::string text;
    std::string want;
  };
  // Some literals are split because a hex escape swallows every hex digit after it: "\x1bc" would
  // be one escape, not ESC and "c". In the truncated row, E6 decodes as a single invalid byte
  // outside the C1 range and stays, then 97 stands alone inside that range and is escaped.
  const Case cases[] = {
      {"plain text", "Total 12 logs, 3 types", "Total 12 logs, 3 types"},
      {"tab and line feed", "a\tb\nc", "a\tb\nc"},
      {"NUL", "a\0b"s, "a\\x00b"},
      {"bell", "ding\a", "ding\\a"},
      {"backspace", "secret\b\b\b\b\b\bpublic",
       "secret\\b\\b\\b\\b\\b\\bpublic"},
      {"bare carriage return", "ok\rFAILED", "ok\\rFAILED"},
      {"vertical tab and form feed", "\v\f", "\\v\\f"},
      {"other C0", "\x01\x1f", "\\x01\\x1f"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"escape alone", "\x1b", "\\x1b"},
      {"escape then a letter",
       "\x1b"
       "c reset",
       "\\x1bc reset"},
      {"charset switch", "\x1b(0lqk", "\\x1b(0lqk"},
      {"colour", "\x1b[31mred\x1b[0m", "\x1b[31mred\x1b[0m"},
      {"colour reset without digits", "\x1b[m", "\x1b[m"},
      {"colour with several values", "\x1b[1;38;5;208mx", "\x1b[1;38;5;208mx"},
      {"screen clear", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
      {"cursor move", "\x1b[10;5Hx", "\\x1b[10;5Hx"},
      {"colour never finished", "\x1b[31", "\\x1b[31"},
      {"colour with colons", "\x1b[38:2:1:2:3m", "\\x1b[38:2:1:2:3m"},
      {"title by OSC ending in BEL", "\x1b]0;pwned\a", "\\x1b]0;pwned\\a"},
      {"clipboard by OSC ending in ST", "\x1b]52;c;cm0gLXJm\x1b\\",
       "\\x1b]52;c;cm0gLXJm\\x1b\\"},
      {"raw C1 bytes",
       "\x9b"
       "2J\x85\x80\x9f",
       "\\x9b2J\\x85\\x80\\x9f"},
      {"C1 as UTF-8",
       "\xc2\x9b"
       "31m\xc2\x85",
       "\\u009b31m\\u0085"},
      {"OSC and ST as UTF-8",
       "\xc2\x9d"
       "0;t\xc2\x9c",
       "\\u009d0;t\\u009c"},
      {"accents",
       "Gr\xc3\xb6\xc3\x9f"
       "e",
       "Gr\xc3\xb6\xc3\x9f"
       "e"},
      {"wide characters", "\xe6\x97\xa5\xe6\x9c\xac",
       "\xe6\x97\xa5\xe6\x9c\xac"},
      {"combining mark", "e\xcc\x81", "e\xcc\x81"},
      {"outside the basic plane", "\xf0\x9f\x93\x9c", "\xf0\x9f\x93\x9c"},
      {"no-break space",
       "a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},
      {"replacement character", "\xef\xbf\xbd", "\xef\xbf\xbd"},
      {"invalid bytes above C1", "\xff\xfe\xa0", "\xff\xfe\xa0"},
      {"truncated sequence", "\xe6\x97", "\xe6\\x97"},
      {"lead byte at the end", "a\xc2", "a\xc2"},
      {"overlong C1", "\xc0\x9b", "\xc0\\x9b"},
      {"surrogate", "\xed\xa0\x80", "\xed\xa0\\x80"},
      {"line end in a cell", "a\r\nb", "a\\r\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TerminalText(c.text), c.want);
  }
}

TEST(TerminalText, KeepsLineEndsInRunningTextOnly) {
  struct Case {
    std::string text;
    std::string want;
  };
  // In "\r\r\n" the first CR is followed by another CR, so it is escaped, while the second belongs
  // to a CR LF pair and stays.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nA: b\r\n\r\n", "HTTP/1.1 200 OK\r\nA: b\r\n\r\n"},
      {"a\rb", "a\\rb"},
      {"a\r", "a\\r"},
      {"\r\r\n", "\\r\r\n"},
      {"\x1b]0;x\a\r\n", "\\x1b]0;x\\a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TerminalText(c.text, LineEnds::kKeepCrLf), c.want);
  }
}

// Nothing a terminal acts on survives, whatever the bytes: checked over
// every pair of bytes, each alone and after an escape character.
TEST(TerminalText, LeavesNoControlForAnyBytePair) {
  const auto safe = [](std::string_view shown, LineEnds ends) {
    while (!shown.empty()) {
      // Colour sequences and permitted CR LF pairs are taken off whole first; their ESC or CR
      // would otherwise fail the control check below.
      if (const std::size_t colour = ColourSequenceLength(shown)) {
        shown.remove_prefix(colour);
        continue;
      }
      if (ends == LineEnds::kKeepCrLf && shown.starts_with("\r\n")) {
        shown.remove_prefix(2);
        continue;
      }
      const DecodedRune d = DecodeRune(shown);
      const auto first = static_cast<unsigned char>(shown.front());
      // An invalid byte decodes to U+FFFD, which would hide a raw 9B, so one-byte results are
      // judged by the byte itself.
      const char32_t rune = d.size == 1 ? first : d.rune;
      if ((rune < 0x20 && rune != '\t' && rune != '\n') ||
          (rune >= 0x7F && rune <= 0x9F)) {
        return false;
      }
      shown.remove_prefix(static_cast<std::size_t>(d.size));
    }
    return true;
  };
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // Braces build a string of two characters; parentheses would select the count-and-character
      // constructor.
      const std::string text{static_cast<char>(a), static_cast<char>(b)};
      for (const std::string& input : {text, "\x1b" + text}) {
        for (const LineEnds ends : {LineEnds::kEscape, LineEnds::kKeepCrLf}) {
          ASSERT_TRUE(safe(TerminalText(input, ends), ends)) << a << " " << b;
        }
      }
    }
  }
}

}  // namespace
}  // namespace base
