/*
 * Pins the exact text of durations and connection details, comparing whole strings so that
 * spacing, units and dropped zeros all count.
 */
#include "platform/http/trace.hpp"

#include <gtest/gtest.h>

namespace http {
namespace {

using std::chrono::nanoseconds;

TEST(Trace, DurationText) {
  struct Case {
    std::int64_t nanos;
    const char* want;
  };
  // Values sit on both sides of a unit change, such as 999 and 1000 ns; "25h1m1s" shows that hours
  // do not roll over into days.
  const Case cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1000, "1\u00b5s"},
      {1500, "1.5\u00b5s"},
      {1000000, "1ms"},
      {12345678, "12.345678ms"},
      {1000000000, "1s"},
      {1500000000, "1.5s"},
      {60000000000, "1m0s"},
      {123456789012, "2m3.456789012s"},
      {3600000000000, "1h0m0s"},
      {90061000000000, "25h1m1s"},
      {-1500000, "-1.5ms"},
      {-61000000000, "-1m1s"},
  };
  for (const Case& c : cases) {
    // Adds the input count to a failure message, since the cases share one assertion.
    SCOPED_TRACE(c.nanos);
    EXPECT_EQ(FormatDuration(nanoseconds(c.nanos)), c.want);
  }
}

TEST(Trace, ConnInfoText) {
  ConnInfo fresh;
  fresh.identity = 0xc000123000;
  EXPECT_EQ(FormatConnInfo(fresh), "{0xc000123000 false false 0s}");
  ConnInfo pooled{0x7f00, true, true, std::chrono::milliseconds(1500)};
  EXPECT_EQ(FormatConnInfo(pooled), "{0x7f00 true true 1.5s}");
}

}  // namespace
}  // namespace http
