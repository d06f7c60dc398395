#include "platform/process/standard_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

namespace process {
namespace {

// What has arrived at the read end of a pipe so far, without waiting.
std::string arrived(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

TEST(OutputBuffer, WritesLinesAtOnceOnlyWhenLineBuffered) {
  for (bool line_buffered : {false, true}) {
    SCOPED_TRACE(line_buffered ? "line buffered" : "buffered");
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
    OutputBuffer buffer(ends[1], line_buffered);
    std::ostream out(&buffer);
    out << "first line\n"
        << "and a part";
    EXPECT_EQ(arrived(ends[0]), line_buffered ? "first line\n" : "");
    out.put('\n');
    EXPECT_EQ(arrived(ends[0]), line_buffered ? "and a part\n" : "");
    out << std::flush;
    EXPECT_EQ(arrived(ends[0]),
              line_buffered ? "" : "first line\nand a part\n");
    EXPECT_TRUE(out.good());
    EXPECT_EQ(buffer.error(), 0);
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

// However large the output and wherever it fails, the reason stays: the
// stream fails, and later writes and flushes keep failing.
TEST(OutputBuffer, KeepsTheReasonOfTheFirstFailedWrite) {
  for (std::size_t size : {std::size_t{10}, std::size_t{100000}}) {
    SCOPED_TRACE(size);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    OutputBuffer buffer(full, false);
    std::ostream out(&buffer);
    out << std::string(size, 'x') << std::flush;
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(buffer.error(), ENOSPC);
    out.clear();
    out << "more" << std::flush;
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(buffer.error(), ENOSPC);
    ::close(full);
  }
}

}  // namespace
}  // namespace process
