/*
 * Checks a file on a separate thread while it is being written, reading it back with `pread` and
 * passing the bytes to a `GzipCheck`. At the end of the file the thread sleeps until `Grew`,
 * `Finish` or the destructor wakes it. The mutex guards the growth count and the flags; `outcome_`
 * is handed over by joining the thread.
 */
#include "platform/base/gzip_file_check.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/base/ascii.hpp"

namespace base {
namespace {

constexpr std::size_t kReadBack = std::size_t{256} * 1024;

}  // namespace

// `thread_` is declared last, so the mutex, conditions and flags exist before `run` starts using
// them.
GzipFileCheck::GzipFileCheck(int fd)
    : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)),
      open_error_(fd_ < 0 ? errno : 0),
      thread_([this] { run(); }) {}

GzipFileCheck::~GzipFileCheck() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  grew_.notify_one();
  if (thread_.joinable()) {
    thread_.join();
  }
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

void GzipFileCheck::Grew() {
  {
    std::lock_guard lock(mutex_);
    ++growth_;
  }
  grew_.notify_one();
}

Result<std::optional<GzipFault>> GzipFileCheck::Finish(
    std::chrono::milliseconds patience, const std::function<void()>& waiting) {
  {
    std::unique_lock lock(mutex_);
    finishing_ = true;
    grew_.notify_one();
    if (waiting &&
        !finished_.wait_for(lock, patience, [this] { return ended_; })) {
      // The thread needs this mutex to go on, so it is released before the callback runs.
      lock.unlock();
      waiting();
    }
  }
  if (thread_.joinable()) {
    thread_.join();
  }
  if (!outcome_) {
    return Fail("the check was stopped");
  }
  return *outcome_;
}

void GzipFileCheck::run() {
  check();
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  finished_.notify_all();
}

void GzipFileCheck::check() {
  if (fd_ < 0) {
    outcome_ = Fail("read: " + ErrnoText(open_error_));
    return;
  }
  GzipCheck check;
  auto buffer = std::make_unique<char[]>(kReadBack);
  off_t offset = 0;
  while (!check.Concluded()) {
    // Whatever was written before the count taken here is readable now;
    // an end of file met with the count unchanged means waiting for more.
    std::uint64_t seen = 0;
    bool last = false;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        return;
      }
      seen = growth_;
      last = finishing_;
    }
    ssize_t got = ::pread(fd_, buffer.get(), kReadBack, offset);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      outcome_ = Fail("read: " + ErrnoText(errno));
      return;
    }
    if (got > 0) {
      check.Update(buffer.get(), static_cast<std::size_t>(got));
      offset += got;
      continue;
    }
    // `last` was taken before the read, so an empty read now proves the end. Had `finishing_` been
    // set after that, the wait below returns at once and one more read follows.
    if (last) {
      break;
    }
    std::unique_lock lock(mutex_);
    // Comparing with `seen` catches a `Grew` that came between the read and this wait, whose
    // notification nobody heard.
    grew_.wait(lock,
               [&] { return stopping_ || finishing_ || growth_ != seen; });
  }
  outcome_ = check.Finish();
}

}  // namespace base
