#pragma once
// Fakes and fixtures shared by the logger's tests: a fixed clock and zone,
// a writer that records what it is given, temporary directories, and exact
// matching of a death test's error output.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "logger/clock.hpp"
#include "logger/core.hpp"

namespace logger::testing {

// Deadline for anything a test waits on.
inline constexpr std::chrono::milliseconds kDeadline{10000};

// 2017-03-14 09:05:07 UTC plus `nanos`, shown in the zone `offset`/`zone`.
inline Time March14(std::int64_t nanos = 0, std::int32_t offset = 0,
                    std::string zone = "UTC") {
  return Time{1489482307LL * 1'000'000'000 + nanos, offset, std::move(zone)};
}

inline constexpr std::int64_t kNanosPerDay = 86400LL * 1'000'000'000;

// A clock the test moves by hand; safe to read from writer tasks.
class ManualClock {
 public:
  explicit ManualClock(Time now) : now_(std::move(now)) {}
  void Set(Time now) {
    std::lock_guard lock(mutex_);
    now_ = std::move(now);
  }
  Clock AsClock() {
    return [this] {
      std::lock_guard lock(mutex_);
      return now_;
    };
  }

 private:
  std::mutex mutex_;
  Time now_;  // Guarded by mutex_.
};

inline LogRecord MakeRecord(Level level, std::string message,
                            Time created = March14(),
                            std::string source = "worker.run:42") {
  return LogRecord{level, std::move(created), std::move(source),
                   std::move(message)};
}

inline RecordPtr Shared(LogRecord record) {
  return std::make_shared<const LogRecord>(std::move(record));
}

// Keeps every record it is given.
class RecordingWriter : public LogWriter {
 public:
  void Close() override {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  void LogWrite(RecordPtr record) override {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
  }
  std::vector<RecordPtr> records() {
    std::lock_guard lock(mutex_);
    return records_;
  }
  bool closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  std::mutex mutex_;
  std::vector<RecordPtr> records_;  // Guarded by mutex_.
  bool closed_ = false;             // Guarded by mutex_.
};

// A fresh directory, removed with its contents at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = ::testing::TempDir() + "logger-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string File(std::string_view name) const {
    return (path_ / name).string();
  }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

// A regular expression (POSIX extended, as death tests use) that matches
// exactly `text`.
inline std::string Exactly(std::string_view text) {
  std::string pattern = "^";
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
      pattern += '\\';
    }
    pattern += c;
  }
  pattern += '$';
  return pattern;
}

}  // namespace logger::testing
