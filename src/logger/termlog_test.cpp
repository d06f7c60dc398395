/*
 * Runs the console writer on a file, a pipe and an invalid descriptor to check its lines, the late
 * start of its thread and its behaviour after Close. The lines are written by another thread, so
 * the tests call Close and WaitFor before they read them. The descriptors stay the tests' own: the
 * writer does not close them, and they are closed only after its destructor has run.
 */
#include "logger/termlog.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "logger/test_support.hpp"

namespace logger {
namespace {

using testing::kDeadline;
using testing::MakeRecord;
using testing::March14;
using testing::Shared;

TEST(ConsoleWriter, WritesOneFixedLinePerRecordInOrder) {
  testing::TempDir dir;
  const std::string path = dir.File("console");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  {
    ConsoleLogWriter writer(fd);
    writer.LogWrite(Shared(MakeRecord(Level::kDebug, "hello")));
    // This and the next two records test when the writer may reuse its time text. 900'000'000
    // nanoseconds stay within the same second and are cut, not rounded; 86400 seconds change only
    // the date; an offset of 3600 shows 09 as 10.
    writer.LogWrite(Shared(
        MakeRecord(Level::kCritical, "same second", March14(900'000'000))));
    writer.LogWrite(Shared(MakeRecord(Level::kInfo, "next day",
                                      March14(86400'000'000'000LL), "")));
    writer.LogWrite(Shared(
        MakeRecord(Level::kInfo, "east", March14(0, 3600, "CET"), "f:1")));
    writer.LogWrite(
        Shared(MakeRecord(static_cast<Level>(9), "odd level", March14())));
    writer.Close();
    ASSERT_TRUE(writer.WaitFor(kDeadline));
  }
  ::close(fd);
  EXPECT_EQ(testing::ReadFile(path),
            "[03/14/17 09:05:07] [DEBG] (worker.run:42) hello\n"
            "[03/14/17 09:05:07] [CRIT] (worker.run:42) same second\n"
            "[03/15/17 09:05:07] [INFO] () next day\n"
            "[03/14/17 10:05:07] [INFO] (f:1) east\n"
            "[03/14/17 09:05:07] [UNKNOWN] (worker.run:42) odd level\n");
}

// Linux keeps one entry per thread in this directory. The error code overloads do not throw for a
// failed listing, which simply ends the count.
std::size_t threadCount() {
  std::size_t count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end;
       !error && it != end; it.increment(error)) {
    ++count;
  }
  return count;
}

TEST(ConsoleWriter, StartsItsThreadWithTheFirstRecord) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const std::size_t before = threadCount();
  {
    ConsoleLogWriter writer(fds[1]);
    EXPECT_EQ(threadCount(), before);
    writer.LogWrite(Shared(MakeRecord(Level::kInfo, "first")));
    // The task waits for more records until Close, so it is still there to be counted.
    EXPECT_EQ(threadCount(), before + 1);
    writer.Close();
    ASSERT_TRUE(writer.WaitFor(kDeadline));
  }
  ::close(fds[1]);
  // The zero fill and the byte held back from read keep the text terminated for EXPECT_STREQ.
  char line[64] = {};
  ASSERT_GT(::read(fds[0], line, sizeof line - 1), 0);
  EXPECT_STREQ(line, "[03/14/17 09:05:07] [INFO] (worker.run:42) first\n");
  ::close(fds[0]);
  EXPECT_EQ(threadCount(), before);
}

TEST(ConsoleWriter, RecordsAfterCloseAreDroppedWithoutBlocking) {
  // The first late record still starts the task, which finds the queue closed and ends. WaitFor
  // can therefore succeed, and the descriptor -1 is never needed.
  ConsoleLogWriter writer(-1);
  writer.Close();
  for (std::size_t i = 0; i < 4 * kLogBufferLength; ++i) {
    writer.LogWrite(Shared(MakeRecord(Level::kInfo, "late")));
  }
  EXPECT_TRUE(writer.WaitFor(kDeadline));
}

}  // namespace
}  // namespace logger
