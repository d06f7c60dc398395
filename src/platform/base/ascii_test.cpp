/*
 * Checks the ASCII helpers mainly at the edges of what they accept, with neighbouring characters
 * and bytes outside ASCII.
 */
#include "platform/base/ascii.hpp"

#include <errno.h>
#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Ascii, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLowered("Content-TYPE: Ünï 9"), "content-type: Ünï 9");
  EXPECT_TRUE(EqualFold("Transfer-Encoding", "transfer-ENCODING"));
  EXPECT_FALSE(EqualFold("chunked", "chunked "));
  EXPECT_FALSE(EqualFold("[", "{"));  // 0x5B and 0x7B differ by the case bit
  EXPECT_FALSE(EqualFold("\xc3\x9c", "\xc3\xbc"));  // Ü and ü are not ASCII
  EXPECT_EQ(AsciiUpper('q'), 'Q');
  EXPECT_EQ(AsciiUpper('@'), '@');
}

TEST(Ascii, ReadsHexDigitsOfEitherCase) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  // The first six lie directly outside the ranges: '/' and ':' around the digits, '@' and 'G'
  // around A to F, '`' and 'g' around a to f.
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'}) {
    EXPECT_EQ(HexDigitValue(c), -1) << c;
  }
}

TEST(Ascii, TrimsBlanksOrAllWhiteSpace) {
  struct Case {
    const char* text;
    const char* blanks;
    const char* space;
  };
  // In the third case TrimBlanks stops at the carriage return and the line feed, so it leaves even
  // the blanks inside them.
  const Case cases[] = {
      {"", "", ""},
      {" \t a b \t ", "a b", "a b"},
      {"\r\n x \n", "\r\n x \n", "x"},
      {"\v\f", "\v\f", ""},
      {"  ", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TrimBlanks(c.text), c.blanks);
    EXPECT_EQ(TrimSpace(c.text), c.space);
  }
}

TEST(Ascii, SpellsSystemErrorsAsGoDoes) {
  // The system's own text starts with a capital N.
  EXPECT_EQ(ErrnoText(ENOENT), "no such file or directory");
  EXPECT_EQ(ErrnoText(EPIPE), "broken pipe");
}

}  // namespace
}  // namespace base
