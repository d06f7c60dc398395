/*
 * Checks the calendar conversion and the rounding of seconds with hand-picked instants, giving
 * each its own offset so that the machine's zone plays no part.
 */
#include "logger/clock.hpp"

#include <gtest/gtest.h>

namespace logger {
namespace {

TEST(Clock, CivilFieldsAreInTheTimesOwnZone) {
  struct Case {
    const char* name;
    Time time;
    CivilTime want;
  };
  // The offset can change the date: 09:05:07 UTC less ten hours is 23:05:07 on the day before. One
  // nanosecond before the epoch borrows from every field.
  const Case cases[] = {
      {"utc",
       {1489482307'123456789LL, 0, "UTC"},
       {2017, 3, 14, 9, 5, 7, 123456789}},
      {"east",
       {1489482307'000000000LL, 3600, "CET"},
       {2017, 3, 14, 10, 5, 7, 0}},
      {"west across midnight",
       {1489482307'000000000LL, -10 * 3600, "HST"},
       {2017, 3, 13, 23, 5, 7, 0}},
      {"epoch", {0, 0, "UTC"}, {1970, 1, 1, 0, 0, 0, 0}},
      {"before epoch", {-1, 0, "UTC"}, {1969, 12, 31, 23, 59, 59, 999999999}},
      {"leap day",
       {951782400'000000000LL, 0, "UTC"},
       {2000, 2, 29, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CivilTime got = ToCivil(c.time);
    EXPECT_EQ(got.year, c.want.year);
    EXPECT_EQ(got.month, c.want.month);
    EXPECT_EQ(got.day, c.want.day);
    EXPECT_EQ(got.hour, c.want.hour);
    EXPECT_EQ(got.minute, c.want.minute);
    EXPECT_EQ(got.second, c.want.second);
    EXPECT_EQ(got.nanos, c.want.nanos);
  }
}

TEST(Clock, SecondsRoundDown) {
  EXPECT_EQ((Time{1'999'999'999, 0, ""}).Seconds(), 1);
  EXPECT_EQ((Time{-1, 0, ""}).Seconds(), -1);
  EXPECT_EQ((Time{-1'000'000'000, 0, ""}).Seconds(), -1);
}

// The offset is added after the division to seconds, so a whole day beyond either end of the
// nanosecond range still fits in 64 bits.
TEST(Clock, ExtremeTimesDoNotOverflow) {
  const CivilTime low = ToCivil(Time{INT64_MIN, -86400, ""});
  const CivilTime high = ToCivil(Time{INT64_MAX, 86400, ""});
  EXPECT_EQ(low.year, 1677);
  EXPECT_EQ(high.year, 2262);
}

}  // namespace
}  // namespace logger
