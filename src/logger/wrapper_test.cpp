#include "logger/wrapper.hpp"

#include <gtest/gtest.h>

#include "logger/termlog.hpp"
#include "logger/test_support.hpp"

namespace logger {
namespace {

TEST(Wrapper, GlobalPrintsDebugAndAboveOnStandardOutput) {
  ::testing::internal::CaptureStdout();
  InitGlobal();
  InitGlobal();
  Logger& global = Global();
  EXPECT_EQ(global.filters().size(), 1U);
  EXPECT_EQ(global.filters().count("stdout"), 1U);
  if (global.filters().count("stdout") == 1) {
    EXPECT_EQ(global.filters().at("stdout").level, Level::kDebug);
  }
  global.SetClock(FixedClock(testing::March14()));
  global.Finest("finest");
  global.Fine("fine");
  global.Log(Level::kDebug, "w:1", "debug");
  global.Log(Level::kCritical, "w:2", "critical");
  // Dropping the only holder of the console writer waits for its task, so
  // everything has been written afterwards.
  global.Close();
  // Leave the process-wide logger as start-up made it, for a repeated run.
  global.SetClock(SystemNow);
  global.AddFilter("stdout", Level::kDebug, NewConsoleLogWriter());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[03/14/17 09:05:07] [DEBG] (w:1) debug\n"
            "[03/14/17 09:05:07] [CRIT] (w:2) critical\n");
}

}  // namespace
}  // namespace logger
