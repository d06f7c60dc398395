/*
 * Pins the exact text of the progress line through tables of inputs and expected strings. The two
 * formatting functions are checked first at their unit boundaries, then Line is checked for its
 * states, for shrinking widths and for large units. Because elapsed time and width are arguments,
 * no case needs a clock or a terminal. Expected bars depend on the length of the other parts, so a
 * change in the format of a number also moves the bar widths here.
 */
#include "platform/progress/line.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace progress {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(FormatBytes, UsesLargestUnitNotAboveTheAmount) {
  struct Case {
    double bytes;
    const char* want;
  };
  // The neighbours of each boundary matter most: 1023.9 is cut to 1023 rather than rounded up to a
  // unit change, and 1024 * 1024 - 1 still counts as KiB although its two decimals round to
  // 1024.00. The last case shows that amounts past the largest unit keep it.
  const Case cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1023.9, "1023 B"},
      {1024, "1.00 KiB"},
      {1536, "1.50 KiB"},
      {1024.0 * 1024 - 1, "1024.00 KiB"},
      {1024.0 * 1024, "1.00 MiB"},
      {5.0 * 1024 * 1024 * 1024 / 4, "1.25 GiB"},
      {1024.0 * 1024 * 1024 * 1024 * 3, "3.00 TiB"},
      {1024.0 * 1024 * 1024 * 1024 * 2048, "2048.00 TiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FormatBytes(c.bytes), c.want);
  }
}

TEST(FormatDuration, PrintsLikeGoCutToSeconds) {
  struct Case {
    nanoseconds elapsed;
    const char* want;
  };
  // Fractions are cut, so 1999 ms is one second. The day form starts just after 24 hours, and its
  // remainder drops leading zero units, hence "1d1s" but "1d1h0m0s". A negative duration counts as
  // zero.
  const Case cases[] = {
      {nanoseconds(0), "0s"},     {milliseconds(999), "0s"},
      {milliseconds(1999), "1s"}, {seconds(59), "59s"},
      {seconds(60), "1m0s"},      {seconds(150), "2m30s"},
      {seconds(3600), "1h0m0s"},  {seconds(3723), "1h2m3s"},
      {hours(24), "24h0m0s"},     {hours(24) + seconds(1), "1d1s"},
      {hours(25), "1d1h0m0s"},    {hours(24 * 3) + seconds(62), "3d1m2s"},
      {seconds(-5), "0s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatDuration(c.elapsed), c.want);
  }
}

TEST(Line, DrawsEveryPartForItsState) {
  struct Case {
    const char* name;
    std::int64_t received, expected;
    nanoseconds elapsed;
    // Zero stands for output without a console, which gets neither bar nor padding.
    int width;
    bool finished;
    std::string want;
  };
  // Widths are picked around the bar's threshold. For 500 of 1000 bytes the other parts take 16 +
  // 8 + 8 + 3 = 35 columns, so width 37 leaves two blanks and width 38 is the first with a bar, of
  // one column. In the single-byte case, 999999 seconds remain, which is 11d13h46m39s, and
  // rounding up still draws one arrow. With an unknown total and 11 inner columns, 10 bytes put
  // the marker at the end and 11 bring it back to the start.
  const Case cases[] = {
      {"nothing yet, no console", 0, 1000, seconds(0), 0, false,
       " 0 B / 1000 B    0.00%"},
      {"half after two seconds, no console", 500, 1000, seconds(2), 0, false,
       " 500 B / 1000 B   50.00% 250 B/s 2s"},
      {"time left cut to seconds", 300, 1000, seconds(1), 0, false,
       " 300 B / 1000 B   30.00% 300 B/s 2s"},
      {"finished shows elapsed", 1000, 1000, milliseconds(4500), 0, true,
       " 1000 B / 1000 B  100.00% 222 B/s 4s"},
      {"more than expected", 900, 600, seconds(1), 0, false,
       " 900 B / 600 B  150.00% 900 B/s 0s"},
      {"bar rounds up and ends in an arrow", 250, 1000, seconds(1), 50, false,
       " 250 B / 1000 B [===>---------]  25.00% 250 B/s 3s"},
      {"full bar has no arrow", 1000, 1000, seconds(1), 46, true,
       " 1000 B / 1000 B [=======] 100.00% 1000 B/s 1s"},
      {"first byte of many shows one arrow, days left", 1, 1000000, seconds(1),
       55, false, " 1 B / 976.56 KiB [>-------]   0.00% 1 B/s 11d13h46m39s"},
      {"no room for the bar, counts kept", 500, 1000, seconds(2), 20, false,
       " 500 B / 1000 B     "},
      {"no room for the bar, filled to the width", 500, 1000, seconds(2), 37,
       false, " 500 B / 1000 B   50.00% 250 B/s 2s  "},
      {"bar of one", 500, 1000, seconds(2), 38, false,
       " 500 B / 1000 B [=]  50.00% 250 B/s 2s"},
      {"unknown total, no console", 2048, 0, seconds(2), 0, false,
       " 2.00 KiB / ?  1.00 KiB/s"},
      {"unknown total, marker placed by count", 13, 0, seconds(1), 30, false,
       " 13 B / ? [--=--------] 13 B/s"},
      {"unknown total, marker at the end", 10, 0, seconds(1), 30, false,
       " 10 B / ? [----------=] 10 B/s"},
      {"unknown total, marker wraps", 11, 0, seconds(1), 30, false,
       " 11 B / ? [=----------] 11 B/s"},
      {"unknown total finished", 10, 0, seconds(65), 0, true,
       " 10 B / ?  0 B/s 1m5s"},
      {"unknown total before any byte", 0, 0, seconds(0), 20, false,
       " 0 B / ? [=--------]"},
      {"large amounts", 3 * 1024LL * 1024 * 1024, 4 * 1024LL * 1024 * 1024,
       seconds(3), 0, false, " 3.00 GiB / 4.00 GiB   75.00% 1.00 GiB/s 1s"},
  };
  for (const Case& c : cases) {
    // Names the failing case in the test output, since the loop shares one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Line(c.received, c.expected, c.elapsed, c.width, c.finished),
              c.want);
  }
}

// 2.50 MiB of 6.00 MiB after two seconds is 43 columns without a bar.
TEST(Line, FitsEveryWidthGivingUpBarTimeSpeedThenPercentage) {
  constexpr std::int64_t kMiB = std::int64_t{1024} * 1024;
  // The counts take 21 columns and the tail 22: 8 for the percentage, 11 for the speed and 3 for
  // the time. The widths below follow from these sums.
  const std::string counts = " 2.50 MiB / 6.00 MiB ";
  const std::string tail = "  41.67% 1.25 MiB/s 2s";
  struct Case {
    int width;
    std::string want;
  };
  // Width 200 leaves 155 columns inside the brackets; 5/12 of that is 64.58, rounded up to 65, the
  // last one an arrow. From 45 down there is no bar. Dropping the time leaves 40 columns, dropping
  // the speed 29 and dropping the percentage 21, so each of these widths fits exactly, while one
  // column less loses the next part.
  const Case cases[] = {
      {0, counts + tail},
      {200, counts + "[" + std::string(64, '=') + ">" + std::string(90, '-') +
                "]" + tail},
      {80, counts + "[" + std::string(14, '=') + ">" + std::string(20, '-') +
               "]" + tail},
      {46, counts + "[=]" + tail},
      {45, counts + tail + "  "},
      {43, counts + tail},
      {42, counts + "  41.67% 1.25 MiB/s  "},
      {40, counts + "  41.67% 1.25 MiB/s"},
      {39, counts + "  41.67%          "},
      {29, counts + "  41.67%"},
      {28, counts + "       "},
      {21, counts},
      {20, " 2.50 MiB / 6.00 MiB"},
      {1, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // 5 * kMiB / 2 is 2.5 MiB in whole bytes. The 3.5 MiB left at this speed take 2.8 seconds, cut
    // to "2s".
    std::string line = Line(5 * kMiB / 2, 6 * kMiB, seconds(2), c.width, false);
    EXPECT_EQ(line, c.want);
    // Width 0 means unlimited, so there is no length to compare with.
    if (c.width > 0) {
      EXPECT_EQ(line.size(), static_cast<std::size_t>(c.width));
    }
  }
}

TEST(Line, ShowsEveryUnitAtTerminalWidths) {
  constexpr std::int64_t kKiB = 1024;
  constexpr std::int64_t kTiB = kKiB * kKiB * kKiB * kKiB;
  struct Case {
    std::int64_t received, expected;
    nanoseconds elapsed;
    int width;
    bool finished;
    std::string want;
  };
  // The second case fills its 40 columns exactly without a bar. In the fourth, half a TiB is left
  // after 1.5 TiB took 30 hours, which gives 10 hours. In the fifth, the byte count is a multiple
  // of the 12 inner columns, so the marker stands first. The last one shows the day form within a
  // finished line.
  const Case cases[] = {
      {512, 1000, seconds(1), 40, false,
       " 512 B / 1000 B [=>-]  51.20% 512 B/s 0s"},
      {3 * kKiB / 2, 3 * kKiB, seconds(3), 40, true,
       " 1.50 KiB / 3.00 KiB   50.00% 512 B/s 3s"},
      {700 * kKiB * kKiB, 2 * kKiB * kKiB * kKiB, seconds(7), 80, false,
       " 700.00 MiB / 2.00 GiB [==========>-------------------]  34.18% 100.00 "
       "MiB/s 13s"},
      {3 * kTiB / 2, 2 * kTiB, hours(30), 80, false,
       " 1.50 TiB / 2.00 TiB [=====================>-------]  75.00% 14.56 "
       "MiB/s 10h0m0s"},
      {3 * kTiB / 2, 0, hours(30), 40, false,
       " 1.50 TiB / ? [=-----------] 14.56 MiB/s"},
      {2 * kTiB, 2 * kTiB, hours(40), 200, true,
       " 2.00 TiB / 2.00 TiB [" + std::string(147, '=') +
           "] 100.00% 14.56 MiB/s 1d16h0m0s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Line(c.received, c.expected, c.elapsed, c.width, c.finished),
              c.want);
  }
}

}  // namespace
}  // namespace progress
