/*
 * Checks the pattern formatter against fixed texts: a table of patterns for one record, then the
 * null record, the header record, and records that differ in second or zone. The records come from
 * shared test helpers, whose common start is 09:05:07 UTC.
 */
#include "logger/pattlog.hpp"

#include <gtest/gtest.h>

#include "logger/test_support.hpp"

namespace logger {
namespace {

using testing::MakeRecord;
using testing::March14;

TEST(PatternFormat, LaysOutRecordByPattern) {
  const LogRecord record = MakeRecord(Level::kInfo, "hello");
  struct Case {
    std::string_view pattern;
    std::string_view want;
  };
  // In "100%% done" the second percent sign starts a directive of its own and swallows the blank,
  // which gives "100done".
  const Case cases[] = {
      {"[%D %T] [%L] (%S) %M",
       "[2017/03/14 09:05:07 UTC] [INFO] (worker.run:42) hello\n"},
      {"%d %t", "03/14/17 09:05\n"},
      {"%M%", "hello\n"},
      {"100%% done", "100done\n"},
      {"%x%M", "hello\n"},
      {"%", "\n"},
      {"plain", "plain\n"},
      {"%\xC3\xA9M", "M\n"},  // An unknown directive is dropped whole.
      {"%\xFFM", "M\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FormatLogRecord(c.pattern, &record), c.want);
  }
}

TEST(PatternFormat, NoRecordGivesNil) {
  EXPECT_EQ(FormatLogRecord("%M", nullptr), "<nil>");
}

TEST(PatternFormat, HeaderRecordShowsLowestLevelAndNothingElse) {
  const LogRecord header = HeaderRecord(March14());
  EXPECT_EQ(FormatLogRecord("<%L|%S|%M|%D>", &header), "<FNST|||2017/03/14>\n");
}

TEST(PatternFormat, TimeTextsFollowEachRecordsSecondAndZone) {
  const LogRecord utc = MakeRecord(Level::kDebug, "a");
  const LogRecord cet = MakeRecord(Level::kDebug, "b", March14(0, 3600, "CET"));
  // 61.5 seconds after 09:05:07 is 09:06:08.5; the half second is cut off, not rounded.
  const LogRecord later =
      MakeRecord(Level::kDebug, "c", March14(61'500'000'000LL));
  EXPECT_EQ(FormatLogRecord("%D %T", &utc), "2017/03/14 09:05:07 UTC\n");
  EXPECT_EQ(FormatLogRecord("%D %T", &cet), "2017/03/14 10:05:07 CET\n");
  EXPECT_EQ(FormatLogRecord("%t %T", &later), "09:06 09:06:08 UTC\n");
  // Goes back to the first second, so the newest cached text must not be reused here.
  EXPECT_EQ(FormatLogRecord("%T", &utc), "09:05:07 UTC\n");
}

}  // namespace
}  // namespace logger
