#pragma once
// Checking the gzip data of a file while it is still being written, on a
// thread of its own that reads back what the writer has put there. The
// writer only says that the file grew. As long as the data arrives more
// slowly than it can be inflated, the check keeps pace on another core and
// costs the writer nothing; at the end only the part not yet read remains.
// Reading the file back, rather than being handed the bytes, also checks a
// file that already held data when the writing began, and keeps the writer
// from ever waiting for the check before its last byte.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/base/gzip_check.hpp"
#include "platform/base/result.hpp"

namespace base {

class GzipFileCheck {
 public:
  // Starts checking the file open for reading at `fd` from its first byte,
  // through a descriptor of its own, so the caller may close `fd` at any
  // time; the file's offset does not move.
  explicit GzipFileCheck(int fd);
  // Stops the check without waiting for it to reach the end.
  ~GzipFileCheck();
  GzipFileCheck(const GzipFileCheck&) = delete;
  GzipFileCheck& operator=(const GzipFileCheck&) = delete;

  // The file grew: what was written before this call can be read.
  void Grew();

  // Once everything is written: waits until the file is checked to its
  // end, calling `waiting` once if that takes longer than `patience`, so a
  // check that lags far behind can be told. Returns the first fault, or
  // none when the file is whole gzip or not gzip at all; a read error
  // reads "read: <reason>", the reason in lower case as Go writes it.
  [[nodiscard]] Result<std::optional<GzipFault>> Finish(
      std::chrono::milliseconds patience = {},
      const std::function<void()>& waiting = {});

 private:
  void run();
  // Reads and checks until the end, a fault or a stop; sets outcome_
  // unless stopped.
  void check();

  const int fd_;          // ours, or -1
  const int open_error_;  // why there is none
  std::mutex mutex_;
  std::condition_variable grew_;
  std::condition_variable finished_;
  std::uint64_t growth_ = 0;  // Grew calls so far
  bool finishing_ = false;
  bool stopping_ = false;
  bool ended_ = false;  // the thread has set outcome_
  // Set by the thread before it ends, read after joining it.
  std::optional<Result<std::optional<GzipFault>>> outcome_;
  std::thread thread_;
};

}  // namespace base
