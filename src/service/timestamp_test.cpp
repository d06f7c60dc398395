/*
 * Checks a date-valued timestamp through its public calls: parsing text and JSON, printing,
 * comparing and building from a clock time. Tables of inputs drive most tests, with expected
 * values built by calendar arithmetic in a shared helper, so that parsing is not checked against
 * itself. An error object converts to true on failure, which is why success is written as its
 * negation.
 */
#include "service/timestamp.hpp"

#include <gtest/gtest.h>

namespace service {
namespace {

using std::chrono::hours;
using std::chrono::sys_days;
using std::chrono::year;

// Pass only real dates: the conversion to sys_days does not reject a day past the month's end but
// counts on, so 2017, 2, 29 would quietly become 1 March.
Timestamp midnight(int y, unsigned m, unsigned d) {
  return Timestamp(
      sys_days{year{y} / static_cast<int>(m) / static_cast<int>(d)}, {});
}

TEST(Timestamp, StartsAsTheZeroTime) {
  Timestamp t;
  EXPECT_TRUE(t.IsZero());
  EXPECT_EQ(t.String(), "0001-01-01");
  EXPECT_EQ(t.MarshalJSON(), "\"0001-01-01\"");
}

TEST(Timestamp, ParseAcceptsOnlyRealDaysInTheFixedLayout) {
  struct Case {
    const char* text;
    bool ok;
    const char* shown;
  };
  // 2000 is a leap year because 400 divides it, while 1900 is not, as 100 divides it but 400 does
  // not. Refused rows expect the date that the zero time prints.
  const Case cases[] = {
      {"2017-05-01", true, "2017-05-01"},
      {"2016-02-29", true, "2016-02-29"},
      {"2000-02-29", true, "2000-02-29"},
      {"2017-12-31", true, "2017-12-31"},
      {"0000-01-01", true, "0000-01-01"},
      {"2017-02-29", false, "0001-01-01"},
      {"1900-02-29", false, "0001-01-01"},
      {"2017-04-31", false, "0001-01-01"},
      {"2017-13-01", false, "0001-01-01"},
      {"2017-00-10", false, "0001-01-01"},
      {"2017-01-00", false, "0001-01-01"},
      {"2017-5-1", false, "0001-01-01"},
      {"2017-05-1", false, "0001-01-01"},
      {"17-05-01", false, "0001-01-01"},
      {"+2017-05-01", false, "0001-01-01"},
      {"2017/05/01", false, "0001-01-01"},
      {"2017-05-01T00:00:00Z", false, "0001-01-01"},
      {"2017-05-01 ", false, "0001-01-01"},
      {" 2017-05-01", false, "0001-01-01"},
      {"\"2017-05-01\"", false, "0001-01-01"},
      {"", false, "0001-01-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Start from another value, so a failure is seen to reset it.
    Timestamp t = midnight(2020, 7, 7);
    base::Error error = t.Parse(c.text);
    EXPECT_EQ(!error, c.ok) << error.message();
    EXPECT_EQ(t.String(), c.shown);
    // This holds only while no accepted row is 0001-01-01, since that is the zero time's own date.
    EXPECT_EQ(t.IsZero(), !c.ok);
  }
}

TEST(Timestamp, ParseGivesMidnightUtc) {
  Timestamp t;
  // ASSERT ends the test here on failure, so the checks below never run on a value that was not
  // parsed.
  ASSERT_FALSE(t.Parse("2016-02-29"));
  EXPECT_EQ(t, midnight(2016, 2, 29));
  EXPECT_EQ(t.Offset().count(), 0);
  EXPECT_EQ(t.Nanoseconds().count(), 0);
}

TEST(Timestamp, ParseErrorsNameWhatDidNotFit) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Messages are compared whole, so any rewording breaks a row. In the first row the year and its
  // dash already matched, which leaves "5-1" to be reported against the month part "01".
  const Case cases[] = {
      {"2017-5-1",
       R"(parsing time "2017-5-1" as "2006-01-02": cannot parse "5-1" as "01")"},
      {"2017-02-29", R"(parsing time "2017-02-29": day out of range)"},
      {"2017-13-01", R"(parsing time "2017-13-01": month out of range)"},
      {"2017-05-01x", R"(parsing time "2017-05-01x": extra text: "x")"},
      {"", R"(parsing time "" as "2006-01-02": cannot parse "" as "2006")"},
  };
  for (const Case& c : cases) {
    Timestamp t;
    EXPECT_EQ(t.Parse(c.text).message(), c.error);
  }
}

TEST(Timestamp, UnmarshalJsonTakesTheDateOrMidnightUtc) {
  struct Case {
    const char* json;
    bool ok;
  };
  // A full time passes only as midnight with Z; midnight at +01:00 is another instant and is
  // refused. The row with x begins and ends with a quote but holds a third inside, so looking at
  // the outer quotes alone would not be enough.
  const Case cases[] = {
      {R"("2017-05-01")", true},
      {R"("2017-05-01T00:00:00Z")", true},
      {R"("2017-05-01T01:00:00Z")", false},
      {R"("2017-05-01T00:00:00+01:00")", false},
      {R"("2017-05-01T00:00:00")", false},
      {R"("2017-05-01T00:00:00Z" )", false},
      {R"("2017-05-01T00:00:00Z"x")", false},
      {R"("2017-02-29")", false},
      {"2017-05-01", false},
      {"20170501", false},
      {"null", false},
      {R"("2017-05-01" )", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Timestamp t = midnight(2020, 7, 7);
    base::Error error = t.UnmarshalJSON(c.json);
    EXPECT_EQ(!error, c.ok) << error.message();
    EXPECT_EQ(t, c.ok ? midnight(2017, 5, 1) : Timestamp());
  }
}

TEST(Timestamp, UnmarshalJsonReadsWhatMarshalJsonWrote) {
  Timestamp written = midnight(1999, 12, 31);
  Timestamp read;
  // The round trip is exact because the value is midnight UTC; JSON carries just the date, so a
  // time of day or an offset would be lost.
  ASSERT_FALSE(read.UnmarshalJSON(written.MarshalJSON()));
  EXPECT_EQ(read, written);
}

TEST(Timestamp, ShowsTheDateOfItsOwnZone) {
  // 2017-05-01 23:30 UTC is already 2017-05-02 two hours east of Greenwich
  // and still 2017-05-01 five hours west.
  const auto instant =
      sys_days{year{2017} / 5 / 1} + hours(23) + std::chrono::minutes(30);
  struct Case {
    int offset_hours;
    const char* date;
  };
  // From 23:30 UTC, +2 gives 01:30 and +14 gives 13:30, both on the next day, while -5 gives 18:30
  // on the same day.
  const Case cases[] = {{0, "2017-05-01"},
                        {2, "2017-05-02"},
                        {-5, "2017-05-01"},
                        {14, "2017-05-02"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset_hours);
    const Timestamp t =
        Timestamp::FromTimePoint(instant, hours(c.offset_hours));
    EXPECT_EQ(t.String(), c.date);
    EXPECT_EQ(t.MarshalJSON(), "\"" + std::string(c.date) + "\"");
  }
  // Just after midnight UTC, a zone west of it is still on the day before.
  const Timestamp early = Timestamp::FromTimePoint(
      sys_days{year{2017} / 3 / 1} + std::chrono::minutes(10), -hours(1));
  // 00:10 less one hour is 23:10 the day before, which also crosses into February, 28 days long in
  // 2017.
  EXPECT_EQ(early.String(), "2017-02-28");
}

TEST(Timestamp, EqualComparesInstantsAcrossZones) {
  const auto instant = sys_days{year{2017} / 5 / 1} + hours(3);
  const Timestamp utc = Timestamp::FromTimePoint(instant);
  const Timestamp east = Timestamp::FromTimePoint(instant, hours(9));
  EXPECT_TRUE(utc.Equal(east));
  // Both values are one instant, 03:00 UTC and 12:00 at +9, yet == also tells the offsets apart,
  // so it is stricter than Equal.
  EXPECT_FALSE(utc == east);
  EXPECT_FALSE(utc.Equal(Timestamp::FromTimePoint(instant + hours(1))));
}

TEST(Timestamp, KeepsNanoseconds) {
  // This compiles only where the system clock ticks in nanoseconds or finer, as chrono refuses an
  // implicit conversion that would lose precision.
  const auto instant = std::chrono::system_clock::time_point(
      std::chrono::seconds(1500000000) + std::chrono::nanoseconds(123456789));
  const Timestamp t = Timestamp::FromTimePoint(instant);
  EXPECT_EQ(t.Seconds().time_since_epoch().count(), 1500000000);
  EXPECT_EQ(t.Nanoseconds().count(), 123456789);
  EXPECT_EQ(t.String(), "2017-07-14");
}

}  // namespace
}  // namespace service
