/*
 * Forks a child for each case, lets it close or replace standard descriptors, and runs
 * `KeepStandardDescriptors` there, so the test runner keeps its own. The child reports only
 * through its exit status, so each kind of failure has its own number and 0 means success.
 */
#include "platform/process/descriptors.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace process {
namespace {

// True when `fd` is open on /dev/null.
bool isDevNull(int fd) {
  struct stat got {};
  struct stat null {};
  // Equal device numbers identify the null device however the descriptor was opened.
  return fstat(fd, &got) == 0 && stat("/dev/null", &null) == 0 &&
         S_ISCHR(got.st_mode) && got.st_rdev == null.st_rdev;
}

// Runs `body` in a child process, whose descriptors it may close freely,
// and returns its exit status.
template <typename Body>
int inChild(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    // `_exit` skips the exit handlers and the flushing of stdio buffers copied from the parent.
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal gives -1, which cannot pass for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KeepStandardDescriptors, FillsClosedOnesWithDevNull) {
  const struct {
    bool close0, close1, close2;
  } cases[] = {{true, false, false},
               {false, true, false},
               {true, true, true},
               {true, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.close0 << c.close1 << c.close2);
    const int status = inChild([&c] {
      if (c.close0) {
        close(0);
      }
      if (c.close1) {
        close(1);
      }
      if (c.close2) {
        close(2);
      }
      KeepStandardDescriptors();
      // The next descriptor opened must not take a standard number.
      const int next = open("/dev/null", O_RDONLY);
      if (next <= 2) {
        return 10;
      }
      for (int fd = 0; fd <= 2; ++fd) {
        const bool was_closed = fd == 0   ? c.close0
                                : fd == 1 ? c.close1
                                          : c.close2;
        if (was_closed && !isDevNull(fd)) {
          // Status 21, for example, means descriptor 1 was not filled.
          return 20 + fd;
        }
      }
      const int read_only = fcntl(0, F_GETFL) & O_ACCMODE;
      // The access mode counts only if descriptor 0 had been closed; otherwise it is whatever the
      // runner was given.
      return c.close0 && read_only != O_RDONLY ? 30 : 0;
    });
    EXPECT_EQ(status, 0);
  }
}

TEST(KeepStandardDescriptors, LeavesOpenOnesAlone) {
  const int status = inChild([] {
    int pipe_fds[2];
    // Status 1 means the setup failed, 2 that the pipe was replaced.
    if (pipe(pipe_fds) != 0 || dup2(pipe_fds[0], 0) != 0) {
      return 1;
    }
    KeepStandardDescriptors();
    return isDevNull(0) ? 2 : 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace process
