/*
 * Fixes the exact JSON text of a filter, comparing whole strings so that member order, omitted
 * members and escapes all count.
 */
#include "service/filter.hpp"

#include <gtest/gtest.h>

namespace service {
namespace {

Timestamp date(const char* text) {
  Timestamp t;
  EXPECT_FALSE(t.Parse(text)) << text;
  return t;
}

TEST(RangeTypeAccount, WritesCompactJsonInFieldOrder) {
  struct Case {
    const char* name;
    RangeTypeAccount filter;
    const char* json;
  };
  const auto make = [](Timestamp start, Timestamp end, std::string type,
                       bool account) {
    RangeTypeAccount f;
    f.Start = start;
    f.End = end;
    f.Type = std::move(type);
    f.AtAccountLevel = account;
    return f;
  };
  // Unset dates still appear, as 0001-01-01, while an empty Type and a false AtAccountLevel are
  // left out. The expected texts are raw strings, so their backslashes are literal: in the unicode
  // row the separator U+2028 is written as an escape while the letters stay as they are.
  const Case cases[] = {
      {"everything",
       make(date("2017-05-01"), date("2017-05-03"), "syslog", true),
       R"({"Start":"2017-05-01","End":"2017-05-03","Type":"syslog","AtAccountLevel":true})"},
      {"never set", RangeTypeAccount{},
       R"({"Start":"0001-01-01","End":"0001-01-01"})"},
      {"empty type, space level",
       make(date("2017-05-01"), date("2017-05-03"), "", false),
       R"({"Start":"2017-05-01","End":"2017-05-03"})"},
      {"type only", make({}, date("2016-02-29"), "*", false),
       R"({"Start":"0001-01-01","End":"2016-02-29","Type":"*"})"},
      {"account only", make({}, {}, "", true),
       R"({"Start":"0001-01-01","End":"0001-01-01","AtAccountLevel":true})"},
      {"escapes", make({}, {}, "a<b>&\"c\"\\\n\x01", false),
       R"({"Start":"0001-01-01","End":"0001-01-01","Type":"a\u003cb\u003e\u0026\"c\"\\\n\u0001"})"},
      {"unicode", make({}, {}, "日志\u2028", false),
       R"({"Start":"0001-01-01","End":"0001-01-01","Type":"日志\u2028"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.filter.String(), c.json);
  }
}

TEST(RangeTypeAccount, WritesDatesInTheirOwnZone) {
  RangeTypeAccount f;
  // 22:00 UTC on May 1 plus 3 hours is 01:00 on May 2, so the day of the zone is written, not the
  // UTC day.
  f.Start = Timestamp::FromTimePoint(
      std::chrono::sys_days{std::chrono::year{2017} / 5 / 1} +
          std::chrono::hours(22),
      std::chrono::hours(3));
  EXPECT_EQ(f.String(), R"({"Start":"2017-05-02","End":"0001-01-01"})");
}

}  // namespace
}  // namespace service
