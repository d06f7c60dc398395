/*
 * Tests decoding, encoding and the plain text form of JSON values against the exact output
 * expected of Go. Most inputs stand in tables of input and wanted text, and SCOPED_TRACE names the
 * case that failed. Several tests decode a text and marshal the result again, so a failure there
 * can come from either direction. The error tests compare whole messages, which makes any change
 * of wording in the scanner or the builder show up here.
 */
#include "platform/base/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace base {
namespace {

using Json = nlohmann::json;

// Decodes text that is expected to be valid. A failure is recorded without ending the test, as the
// ASSERT macros cannot be used in a function that returns a value.
Json Decode(std::string_view text) {
  Json value;
  Error error = DecodeJson(text, value);
  EXPECT_FALSE(error) << error.message();
  return value;
}

TEST(Json, MarshalSortsMembersAndEscapesLikeGo) {
  const Json value = Decode(
      R"({"b":1,"a":[true,null,"x<y>&z"],"c":{},"B":[],"é":"\u2028\u2029"})");
  auto text = Marshal(value);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"B":[],"a":[true,null,"x\u003cy\u003e\u0026z"],"b":1,"c":{},)"
            "\"\xC3\xA9\":\"\\u2028\\u2029\"}");
}

TEST(Json, MarshalEscapesStringsLikeGo) {
  const struct {
    std::string in;
    const char* want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\t\n\r", R"("\t\n\r")"},
      {"\b\f\x01\x1f", R"("\u0008\u000c\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"bad\xff\xc3", R"("bad\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"日本 😀", "\"日本 😀\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // The same text must come out of both ways of writing a string.
    EXPECT_EQ(QuoteJson(c.in), c.want);
    auto text = Marshal(Json(c.in));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.want);
  }
}

// The exponent form starts at 1e21 and below 1e-6. Integers are written as the nearest double:
// -9007199254740993 is one past 2^53 in size and comes out ending in 2, and the largest 64-bit
// value rounds to 2^64, shown with its shortest digits.
TEST(Json, MarshalWritesGoNumberForms) {
  const struct {
    Json value;
    const char* want;
  } cases[] = {
      {Json(1.5), "1.5"},
      {Json(3.0), "3"},
      {Json(-0.0), "-0"},
      {Json(0.0), "0"},
      {Json(123456789.0), "123456789"},
      {Json(1e20), "100000000000000000000"},
      {Json(1e21), "1e+21"},
      {Json(1.5e300), "1.5e+300"},
      {Json(0.000001), "0.000001"},
      {Json(1e-7), "1e-7"},
      {Json(-2.5e-10), "-2.5e-10"},
      {Json(0.1 + 0.2), "0.30000000000000004"},
      {Json(42), "42"},
      {Json(std::uint64_t{18446744073709551615u}), "18446744073709552000"},
      {Json(std::int64_t{-9007199254740993}), "-9007199254740992"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto text = Marshal(c.value);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.want);
  }
}

// An infinity inside a list must fail the whole call, not just its element.
TEST(Json, MarshalRefusesNonFiniteNumbers) {
  EXPECT_FALSE(Marshal(Json(std::nan(""))));
  EXPECT_FALSE(
      Marshal(Json::array({1, std::numeric_limits<double>::infinity()})));
  EXPECT_FALSE(MarshalIndent(Json(std::nan("")), "", " "));
}

TEST(Json, MarshalIndentLaysOutOneElementPerLine) {
  // The string holds a comma, braces, a colon and quotes, so a layout step that mistook text for
  // structure would break the line here.
  const Json value = Decode(R"({"c":[],"a":[1,{"x":"y, {z}: \"q\""}],"b":{}})");
  auto text = MarshalIndent(value, "", " ");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            " \"a\": [\n"
            "  1,\n"
            "  {\n"
            "   \"x\": \"y, {z}: \\\"q\\\"\"\n"
            "  }\n"
            " ],\n"
            " \"b\": {},\n"
            " \"c\": []\n"
            "}");
  // The prefix appears on each line but the first, ahead of the indent.
  auto prefixed = MarshalIndent(Decode(R"({"k":[true]})"), "> ", "\t");
  ASSERT_TRUE(prefixed);
  EXPECT_EQ(*prefixed, "{\n> \t\"k\": [\n> \t\ttrue\n> \t]\n> }");
  auto scalar = MarshalIndent(Json("s"), "", " ");
  ASSERT_TRUE(scalar);
  EXPECT_EQ(*scalar, "\"s\"");
}

// Where a message blames a ' ' that the input does not contain, as for "tru" or "-", it is the
// space the scanner feeds in at the end of the text.
TEST(Json, DecodeReportsGoSyntaxErrors) {
  const struct {
    std::string in;
    const char* want;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"  ", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"tru", "invalid character ' ' in literal true (expecting 'e')"},
      {"nulx", "invalid character 'x' in literal null (expecting 'l')"},
      {"fals", "invalid character ' ' in literal false (expecting 'e')"},
      {"-", "invalid character ' ' in numeric literal"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\"}", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{1:2}",
       "invalid character '1' looking for beginning of object key "
       "string"},
      {"{,}",
       "invalid character ',' looking for beginning of object key "
       "string"},
      {"\"a\x01\"", "invalid character '\\x01' in string literal"},
      {"\"\\q\"", "invalid character 'q' in string escape code"},
      {"\"\\u12g4\"",
       "invalid character 'g' in \\u hexadecimal character escape"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"1.x", "invalid character 'x' after decimal point in numeric literal"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {"1 2", "invalid character '2' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"<html>", "invalid character '<' looking for beginning of value"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
      {"\xff", "invalid character 'ÿ' looking for beginning of value"},
      {"\x85", "invalid character '\\u0085' looking for beginning of value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // A value that no case could produce shows that a syntax error leaves the target alone.
    Json target = "untouched";
    Error error = DecodeJson(c.in, target);
    EXPECT_EQ(error.message(), c.want);
    EXPECT_EQ(target, Json("untouched"));
  }
}

// Exactly 10000 levels pass and one more fails.
TEST(Json, DecodeLimitsNestingDepthLikeGo) {
  const std::string ok = std::string(10000, '[') + std::string(10000, ']');
  Json value;
  EXPECT_FALSE(DecodeJson(ok, value));
  EXPECT_EQ(Marshal(value).value(), ok);
  const std::string deep = std::string(10001, '[') + std::string(10001, ']');
  EXPECT_EQ(DecodeJson(deep, value).message(),
            "invalid character '[' exceeded max depth");
  // Braces alone never get that deep: the second one already fails, because a key must come first.
  const std::string objects = std::string(10001, '{');
  EXPECT_EQ(DecodeJson(objects, value).message(),
            "invalid character '{' looking for beginning of object key string");
}

// Whole numbers must not turn into integer values. -0 keeps its sign, the twenty-digit number is
// rounded to a double, and 1e-400 becomes zero without an error.
TEST(Json, DecodeKeepsEveryNumberAsFloat) {
  const Json value =
      Decode(R"([5, -0, 1e3, 3.7, 12345678901234567890, 1e-400])");
  ASSERT_EQ(value.size(), 6u);
  for (const Json& n : value) {
    EXPECT_TRUE(n.is_number_float());
  }
  EXPECT_EQ(value[0].get<double>(), 5.0);
  EXPECT_TRUE(std::signbit(value[1].get<double>()));
  EXPECT_EQ(value[2].get<double>(), 1000.0);
  EXPECT_EQ(value[3].get<double>(), 3.7);
  EXPECT_EQ(value[4].get<double>(), 12345678901234567890.0);
  EXPECT_EQ(value[5].get<double>(), 0.0);
}

// Two numbers are too large, but only the first is named; both become null and the members around
// them are still decoded.
TEST(Json, DecodeReportsNumbersBeyondFloatAfterTheRest) {
  Json value;
  Error error = DecodeJson(R"({"a":[1e400, 2], "b":-1e999, "c":"x"})", value);
  EXPECT_EQ(
      error.message(),
      "json: cannot unmarshal number 1e400 into Go value of type float64");
  EXPECT_EQ(Marshal(value).value(), R"({"a":[null,2],"b":null,"c":"x"})");
  // The exponent has more digits than a 64-bit integer can hold, yet the number is merely close to
  // zero.
  EXPECT_EQ(DecodeJson("0.0000000000001e-999999999999999999999", value),
            Error());
  EXPECT_EQ(value.get<double>(), 0.0);
  // These look large in one part only: 1000e-400 is 1e-397, and zero stays zero under any
  // exponent.
  EXPECT_FALSE(DecodeJson("1000e-400", value));
  EXPECT_FALSE(DecodeJson("-0.000e99999", value));
  EXPECT_EQ(value.get<double>(), 0.0);
  // This is 1e309, just past the largest double, although the text begins with zeros.
  EXPECT_TRUE(DecodeJson("0.001e312", value));
}

// Halves in the wrong order are replaced one by one, and the x after a lone half is kept. The
// literal with \xff is split because the b after it would otherwise be read as part of the hex
// escape.
TEST(Json, DecodeRepairsTextLikeGo) {
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {R"("\ud83d\ude00")", "😀"},
      {R"("\ud800x")", "\xEF\xBF\xBDx"},
      {R"("\udc00\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\u00e9\/\"\\\b\f\n\r\t")", "é/\"\\\b\f\n\r\t"},
      {"\"a\xff"
       "b\"",
       "a\xEF\xBF\xBD"
       "b"},
      {"\"\xe6\x97\xa5\"", "日"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Decode(c.in), Json(c.want));
  }
}

// The later value replaces the earlier one outright; the object is not merged into the list.
TEST(Json, DecodeTakesTheLaterOfRepeatedKeys) {
  EXPECT_EQ(Marshal(Decode(R"({"a":{"x":1},"a":[2]})")).value(),
            R"({"a":[2]})");
}

// Exponents have at least two digits here, as in 1e-05, where Marshal writes 1e-7. Strings carry
// no quotes, even inside a list.
TEST(Json, ValueTextIsGoDefaultForm) {
  EXPECT_EQ(ValueText(Decode(
                R"([1, "a b", null, true, {"k":1e6,"b":[]}, 1e-5, 2.5])")),
            "[1 a b <nil> true map[b:[] k:1e+06] 1e-05 2.5]");
  EXPECT_EQ(ValueText(Json()), "<nil>");
  EXPECT_EQ(ValueText(Json::array()), "[]");
  EXPECT_EQ(ValueText(Json::object()), "map[]");
  // Built directly, this value is an integer, a kind the decoder does not produce.
  EXPECT_EQ(ValueText(Json(7)), "7");
}

}  // namespace
}  // namespace base
