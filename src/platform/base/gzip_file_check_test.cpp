#include "platform/base/gzip_file_check.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/base/gzip_test_support.hpp"

namespace base {
namespace {

using testing::Gzip;
using testing::LogText;

std::string flipped(std::string data, std::size_t at) {
  data[at] = static_cast<char>(data[at] ^ 0x55);
  return data;
}

// An unnamed file open for reading and writing, closed when it goes.
class TempFile {
 public:
  TempFile() {
    char path[] = "/tmp/gzip_file_check_test_XXXXXX";
    fd_ = ::mkstemp(path);
    EXPECT_GE(fd_, 0);
    ::unlink(path);
  }
  ~TempFile() { ::close(fd_); }
  int fd() const { return fd_; }
  void Append(std::string_view data) const {
    ASSERT_EQ(::write(fd_, data.data(), data.size()),
              static_cast<ssize_t>(data.size()));
  }

 private:
  int fd_ = -1;
};

struct Case {
  const char* name;
  std::string content;
  std::optional<GzipFault> fault;
};

std::vector<Case> cases() {
  const std::string data = Gzip(LogText(20000, 7)) + Gzip(LogText(3000, 8));
  const std::int64_t size = static_cast<std::int64_t>(data.size());
  return {
      {"whole", data, std::nullopt},
      {"damaged", flipped(data, data.size() - 8),
       GzipFault{size - 8, GzipProblem::kChecksum, ""}},
      {"cut short", data.substr(0, data.size() - 3),
       GzipFault{size - 3, GzipProblem::kTruncated, ""}},
      {"not gzip", std::string(300000, 'x'), std::nullopt},
  };
}

void expectOutcome(const Result<std::optional<GzipFault>>& outcome,
                   const std::optional<GzipFault>& fault) {
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  const std::optional<GzipFault>& found = *outcome;
  ASSERT_EQ(found.has_value(), fault.has_value());
  if (found && fault) {
    EXPECT_EQ(found->offset, fault->offset);
    EXPECT_EQ(found->problem, fault->problem);
  }
}

TEST(GzipFileCheck, ChecksAFileWrittenBeforeWithoutMovingItsOffset) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TempFile file;
    file.Append(c.content);
    GzipFileCheck check(file.fd());
    expectOutcome(check.Finish(), c.fault);
    EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR),
              static_cast<off_t>(c.content.size()));
  }
}

// The writer goes on while the check reads: whatever it already finds in
// the file, it waits for the rest without taking an early end for the end.
TEST(GzipFileCheck, FollowsAFileAsItGrows) {
  for (std::size_t before : {std::size_t{0}, std::size_t{100000}}) {
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(before));
      TempFile file;
      file.Append(c.content.substr(0, before));
      GzipFileCheck check(file.fd());
      for (std::size_t at = before; at < c.content.size(); at += 7777) {
        file.Append(c.content.substr(at, 7777));
        check.Grew();
        if (at % 3 == 0) {
          ::usleep(100);  // now and then the check catches up and waits
        }
      }
      expectOutcome(check.Finish(), c.fault);
    }
  }
}

// Dropped midway, a check waiting for more returns at once and leaves the
// file as it was, for a later check to find whole.
TEST(GzipFileCheck, StopsWhenDroppedMidway) {
  const std::string data = Gzip(LogText(20000, 9));
  TempFile file;
  file.Append(data.substr(0, data.size() / 2));
  {
    GzipFileCheck check(file.fd());
    check.Grew();
  }
  file.Append(data.substr(data.size() / 2));
  GzipFileCheck again(file.fd());
  expectOutcome(again.Finish(), std::nullopt);
}

// The caller hears of a wait only when the check is still going after the
// patience it gave.
TEST(GzipFileCheck, TellsAWaitLongerThanThePatience) {
  TempFile file;
  file.Append(Gzip(LogText(200000, 10)));
  int waits = 0;
  {
    GzipFileCheck check(file.fd());
    expectOutcome(check.Finish(std::chrono::milliseconds(0), [&] { ++waits; }),
                  std::nullopt);
  }
  EXPECT_EQ(waits, 1);
  GzipFileCheck again(file.fd());
  expectOutcome(again.Finish(std::chrono::minutes(10), [&] { ++waits; }),
                std::nullopt);
  EXPECT_EQ(waits, 1);
}

TEST(GzipFileCheck, TellsAFileItCannotRead) {
  GzipFileCheck check(-1);
  auto outcome = check.Finish();
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().message(), "read: bad file descriptor");
}

}  // namespace
}  // namespace base
