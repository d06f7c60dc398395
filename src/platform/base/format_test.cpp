/*
 * Pins the output of `Format` and `FormatFloat` to exact strings. Most tests build a table of
 * `Case` rows, where the formatting happens while the table is filled, and hand it to `Check`; the
 * last one calls `FormatFloat` directly. The groups cover default forms, floats, flags, quoting
 * and the in-band complaints.
 */
#include "platform/base/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace base {
namespace {

struct Case {
  std::string got;
  const char* want;
};

void Check(const Case* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // The comparison sits on one line for all rows, so the trace is what tells which row failed.
    // EXPECT_EQ carries on after a mismatch, and the remaining rows are still checked.
    SCOPED_TRACE(cases[i].want);
    EXPECT_EQ(cases[i].got, cases[i].want);
  }
}

TEST(Format, PrintsDefaultForms) {
  const std::string owned = "owned";
  // The unsigned row is the largest 64-bit value, which would print as -1 if it were read as
  // signed. An empty `Error` and a nullptr both take the nil path.
  const Case cases[] = {
      {Format("%v|%v|%v", "text", std::string_view("view"), owned),
       "text|view|owned"},
      {Format("%v %v %v", 42, -7, std::uint64_t{18446744073709551615u}),
       "42 -7 18446744073709551615"},
      {Format("%v %v", true, false), "true false"},
      {Format("%v", Error("boom")), "boom"},
      {Format("%s", Error("boom")), "boom"},
      {Format("%v", Error()), "<nil>"},
      {Format("err = %v", nullptr), "err = <nil>"},
      {Format("%d%%", 50), "50%"},
      {Format("no verbs"), "no verbs"},
      {Format("%s%s", "http://a", "/v1/x"), "http://a/v1/x"},
  };
  Check(cases, std::size(cases));
}

TEST(Format, PrintsFloatsLikeGoDefault) {
  const double inf = std::numeric_limits<double>::infinity();
  // The rows sit on both sides of each switch to exponent form: 123456 (exponent 5) and 0.0001
  // (exponent -4) stay plain, 1e6 and 1e-05 do not. The float argument is widened to double before
  // printing, and 100 survives that exactly.
  const Case cases[] = {
      {Format("%v", 1e6), "1e+06"},
      {Format("%v", 1234567.0), "1.234567e+06"},
      {Format("%v", 123456.0), "123456"},
      {Format("%v", 0.0001), "0.0001"},
      {Format("%v", 1e-05), "1e-05"},
      {Format("%v", 3.7), "3.7"},
      {Format("%v", 0.1 + 0.2), "0.30000000000000004"},
      {Format("%v", 1e21), "1e+21"},
      {Format("%v", 1.5e-300), "1.5e-300"},
      {Format("%v", 0.0), "0"},
      {Format("%v", -0.0), "-0"},
      {Format("%v", -2.5), "-2.5"},
      {Format("%v", inf), "+Inf"},
      {Format("%v", -inf), "-Inf"},
      {Format("%v", std::nan("")), "NaN"},
      {Format("%v", 100.0f), "100"},
  };
  Check(cases, std::size(cases));
}

TEST(Format, HonoursFlagsWidthAndPrecision) {
  // Several rows pin easily broken rules. Width and precision count runes, so "日本" at width 4 gets
  // two spaces despite its six bytes. Zero padding goes after the sign and counts it in the width,
  // as in "-0042". Exact ties round to even, so 2.5 gives "2" and 0.125 gives "0.12". Infinity is
  // padded with spaces even under the zero flag.
  const Case cases[] = {
      {Format("%02d:%02d", 9, 5), "09:05"},
      {Format("%03d", 7), "007"},
      {Format("%04d/%02d/%02d", 2017, 3, 14), "2017/03/14"},
      {Format("%05d", -42), "-0042"},
      {Format("%+d", 5), "+5"},
      {Format("% d", 5), " 5"},
      {Format("%-5d|", 3), "3    |"},
      {Format("%5s|%-5s|", "ab", "cd"), "   ab|cd   |"},
      {Format("%.2s", "日本語"), "日本"},
      {Format("%4s|", "日本"), "  日本|"},
      {Format("%6.2f", 12.345), " 12.35"},
      {Format("%6.2f", 100.0), "100.00"},
      {Format("%.0f", 2.5), "2"},
      {Format("%.2f", 0.125), "0.12"},
      {Format("%f", 1.0), "1.000000"},
      {Format("%e", 1234.5678), "1.234568e+03"},
      {Format("%.3g", 1234.0), "1.23e+03"},
      {Format("%.3g", 1.0), "1"},
      {Format("%g", 1e-7), "1e-07"},
      {Format("%08.3f", -3.14159), "-003.142"},
      {Format("%x %X %o %b", 255, 255, 8, 5), "ff FF 10 101"},
      {Format("%#x", 255), "0xff"},
      {Format("%x", "hi"), "6869"},
      {Format("%c", 0x65E5), "日"},
      {Format("%U", 0x1F600), "U+1F600"},
      {Format("%*d", 4, 7), "   7"},
      {Format("%[2]v %[1]v", "a", "b"), "b a"},
      {Format("%t", true), "true"},
      {Format("%T %T %T", 1, "s", 2.0), "int string float64"},
      {Format("%5.1v|", 2.25), "    2|"},
      {Format("%#g|%#.3e|%#v", 1.0, 2.0, "x"), "1.00000|2.000e+00|\"x\""},
      {Format("%#U|% #x|%X", 0x65E5, "hi", -255), "U+65E5 '日'|0x68 0x69|-FF"},
      {Format("%+v %05v % v", std::nan(""), -HUGE_VAL, 2.0), "NaN  -Inf  2"},
  };
  Check(cases, std::size(cases));
}

TEST(Format, QuotesWithGoEscapes) {
  // The delimiter decides which quote is escaped: a double quote in texts, a single one in rune
  // literals such as 39. U+00A0 and U+2028 are escaped without the plus flag because they do not
  // count as printable, while "日本" is escaped only with it. A back quote in the text forces the
  // double-quoted form.
  const Case cases[] = {
      {Format("%q", "plain"), "\"plain\""},
      {Format("%q", "a\"b\\c"), R"("a\"b\\c")"},
      {Format("%q", "tab\there\nnl"), R"("tab\there\nnl")"},
      {Format("%q", "\x01\x7f"), R"("\x01\x7f")"},
      {Format("%q", "bad\xff"), R"("bad\xff")"},
      {Format("%q", "日本"), "\"日本\""},
      {Format("%+q", "日本"), R"("\u65e5\u672c")"},
      {Format("%q", "\u00a0\u2028"), R"("\u00a0\u2028")"},
      {Format("%q", "\U000E0001"), R"("\U000e0001")"},
      {Format("%#q", "back"), "`back`"},
      {Format("%#q", "has`tick"), R"("has`tick")"},
      {Format("%q", 65), "'A'"},
      {Format("%q", 39), R"('\'')"},
      {Format("%q %+q", 0x1F600, 0x1F600), "'😀' '\\U0001f600'"},
      {Format("%q", Error("x\"y")), R"("x\"y")"},
      {Format("Read %q: %v", "de_DE.all.json", Error("unexpected EOF")),
       "Read \"de_DE.all.json\": unexpected EOF"},
  };
  Check(cases, std::size(cases));
}

TEST(Format, ReportsWrongArgumentsInline) {
  // Flags stay in force inside a complaint: "%5z" pads the 3 to five columns, and "%-5d" pads the
  // error's message on the right. A bad width or precision argument is reported and the verb still
  // prints the next argument. A width that is too large ends the verb, which leaves its argument
  // over as EXTRA.
  const Case cases[] = {
      {Format("%v and %v", "one"), "one and %!v(MISSING)"},
      {Format("%d", "text"), "%!d(string=text)"},
      {Format("%s", 5), "%!s(int=5)"},
      {Format("%d", 1.5), "%!d(float64=1.5)"},
      {Format("%d", true), "%!d(bool=true)"},
      {Format("%s", nullptr), "%!s(<nil>)"},
      {Format("%z", Error("boom")), "&{%!z(string=boom)}"},
      {Format("%-5d", Error("e")), "&{%!d(string=e    )}"},
      {Format("%T", Error("e")), "*errors.errorString"},
      {Format("hi", "a", 1), "hi%!(EXTRA string=a, int=1)"},
      {Format("%v", "a", Error("e"), Error()),
       "a%!(EXTRA *errors.errorString=e, <nil>)"},
      {Format("trailing %"), "trailing %!(NOVERB)"},
      {Format("%-"), "%!(NOVERB)"},
      {Format("%[3]v", 1), "%!v(BADINDEX)"},
      {Format("%[x]v", 1), "%!v(BADINDEX)"},
      {Format("%*d", "w", 1), "%!(BADWIDTH)1"},
      {Format("%.*d", "p", 1), "%!(BADPREC)1"},
      {Format("%99999999d", 1), "%!(NOVERB)%!(EXTRA int=1)"},
      {Format("%\xff", 1), "%!\xef\xbf\xbd(int=1)"},
      {Format("%5z", 3), "%!z(int=    3)"},
  };
  Check(cases, std::size(cases));
}

TEST(FormatFloat, MatchesGoNumberForms) {
  // `Printer` passes 6 for 'f' and 'e' when the format gives no precision, so the shortest forms
  // of these are tested by direct calls.
  struct FloatCase {
    double value;
    char fmt;
    int prec;
    const char* want;
  };
  // 9.999 and 9.96 carry into a new leading digit when rounded. 12345678901234567890 needs only 17
  // digits to read back, so zeros fill the last three places. The last two rows are the smallest
  // positive and the largest finite double.
  const FloatCase cases[] = {
      {1e21, 'f', -1, "1000000000000000000000"},
      {1e-7, 'f', -1, "0.0000001"},
      {123.456, 'f', -1, "123.456"},
      {1e-7, 'e', -1, "1e-07"},
      {1.5e300, 'e', -1, "1.5e+300"},
      {12345678901234567890.0, 'f', -1, "12345678901234567000"},
      {0.000123, 'g', -1, "0.000123"},
      {9.999, 'f', 2, "10.00"},
      {9.96, 'e', 1, "1.0e+01"},
      {5e-324, 'g', -1, "5e-324"},
      {1.7976931348623157e308, 'g', -1, "1.7976931348623157e+308"},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatFloat(c.value, c.fmt, c.prec), c.want);
  }
}

}  // namespace
}  // namespace base
