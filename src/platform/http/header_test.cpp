/*
 * Checks that header names end up in one spelling, that the list functions find and replace
 * entries under any spelling, and that the validators refuse what would break a header line.
 */
#include "platform/http/header.hpp"

#include <gtest/gtest.h>

namespace http {
namespace {

TEST(Header, CanonicalKeyCapitalisesEachWord) {
  struct Case {
    const char* name;
    const char* want;
  };
  // A hyphen raises the next character even at the start or after another hyphen, and a digit at
  // the start of a word leaves the letters after it small.
  const Case cases[] = {
      {"x-auth-token", "X-Auth-Token"},
      {"SESSIONID", "Sessionid"},
      {"content-TYPE", "Content-Type"},
      {"size", "Size"},
      {"x--y", "X--Y"},
      {"-a", "-A"},
      {"1st-try", "1st-Try"},
      // Not a token: handed back as written.
      {"bad name", "bad name"},
      {"no:colon", "no:colon"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CanonicalHeaderKey(c.name), c.want);
  }
}

TEST(Header, SetReplacesEverySpellingAndGetFindsAny) {
  Headers headers;
  AddHeader(headers, "x-auth-token", "one");
  AddHeader(headers, "Other", "keep");
  AddHeader(headers, "X-AUTH-TOKEN", "two");
  EXPECT_EQ(GetHeader(headers, "X-Auth-Token"), "one");

  // Both earlier values go and the new one is appended, so "Other" now comes first.
  SetHeader(headers, "X-Auth-token", "three");
  EXPECT_EQ(headers, (Headers{{"Other", "keep"}, {"X-Auth-Token", "three"}}));
  EXPECT_EQ(GetHeader(headers, "x-auth-token"), "three");

  // GetHeader gives an empty string for an empty value and for a missing name alike; only
  // HasHeader tells them apart.
  SetHeader(headers, "empty", "");
  EXPECT_TRUE(HasHeader(headers, "EMPTY"));
  EXPECT_EQ(GetHeader(headers, "Empty"), "");

  DelHeader(headers, "OTHER");
  EXPECT_FALSE(HasHeader(headers, "Other"));
  EXPECT_EQ(GetHeader(headers, "Other"), "");
  EXPECT_EQ(headers, (Headers{{"X-Auth-Token", "three"}, {"Empty", ""}}));
}

TEST(Header, ValuesWithLineBreaksAreInvalid) {
  EXPECT_TRUE(ValidHeaderValue("a b\tc ;,\"\xc3\xa9"));
  EXPECT_TRUE(ValidHeaderValue(""));
  EXPECT_FALSE(ValidHeaderValue("a\r\nX-Evil: 1"));
  EXPECT_FALSE(ValidHeaderValue("a\nb"));
  // The explicit length keeps the zero byte, which would otherwise end the string after "a".
  EXPECT_FALSE(ValidHeaderValue(std::string("a\0b", 3)));
  EXPECT_FALSE(ValidHeaderValue("a\x7f"));
  EXPECT_TRUE(ValidHeaderName("X-Auth-Token"));
  EXPECT_FALSE(ValidHeaderName(""));
  EXPECT_FALSE(ValidHeaderName("X Auth"));
  EXPECT_FALSE(ValidHeaderName("X:Auth"));
}

}  // namespace
}  // namespace http
