#include "platform/process/last_resort.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

namespace process {
namespace {

TEST(LastResort, NamesTheFailureInOneLine) {
  struct Case {
    const char* what;
    std::exception_ptr failure;
    const char* want;
  };
  const Case cases[] = {
      {"allocation", std::make_exception_ptr(std::bad_alloc()),
       "error: out of memory\n"},
      {"library error", std::make_exception_ptr(std::runtime_error("boom")),
       "error: boom\n"},
      {"not an exception", std::make_exception_ptr(42),
       "error: unknown exception\n"},
      {"nothing in flight", nullptr, "error: terminated\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LastResortMessage(c.failure), c.want);
  }
}

// An escaped exception, even on another thread, ends the process with status
// 1 and the line, never with an abort.
TEST(LastResortDeathTest, EscapedExceptionExitsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test itself catches what its statement throws, so the
  // exception escapes through a function that may not throw instead.
  const auto thrower = [] { throw std::bad_alloc(); };
  EXPECT_EXIT(
      {
        InstallLastResortHandler();
        [&thrower]() noexcept { thrower(); }();
      },
      ::testing::ExitedWithCode(1), "error: out of memory");
  EXPECT_EXIT(
      {
        InstallLastResortHandler();
        std::thread([] { throw std::runtime_error("from a worker"); }).join();
      },
      ::testing::ExitedWithCode(1), "error: from a worker");
}

}  // namespace
}  // namespace process
