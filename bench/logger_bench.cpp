// Throughput and latency of the logger's hot paths, each next to what bounds
// it:
//   BM_FileWriterRecords  records through a file writer, and in the same run
//                         a plain loop doing the task's own work (format one
//                         record, write it with one write(2)) into a file in
//                         the same directory, half before and half after
//                         the writer; "plain" is that loop's rate and
//                         "ratio" the writer's rate over it; the CPU
//                         time per record of the loop and of the writer's
//                         task, and the task's wait for a CPU, tell the
//                         hand-over's cost from a busy machine's;
//   BM_InfoWithRoom       what one Info call costs its caller while the
//                         queue has room, in bursts of 1 (the task asleep,
//                         so the call wakes it) and of 16;
//   BM_RejectedLevel      a call at a level no filter takes;
//   BM_FormatLogRecord    the pattern formatter alone.
// Files go to /dev/shm when the machine has it, so a disk does not set the
// figures.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "logger/core.hpp"
#include "logger/filelog.hpp"
#include "logger/pattlog.hpp"
#include "logger/queue.hpp"

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// A temporary directory for the benchmark's files.
class Scratch {
 public:
  Scratch() {
    std::error_code error;
    std::filesystem::path root = "/dev/shm";
    if (!std::filesystem::is_directory(root, error)) {
      root = std::filesystem::temp_directory_path();
    }
    std::string pattern = (root / "logger-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  bool ok() const { return !path_.empty(); }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Keeps the first record it is given, so the plain loop writes exactly the
// text the file writer writes.
class FirstRecord : public logger::LogWriter {
 public:
  void Close() override {}
  void LogWrite(logger::RecordPtr record) override {
    std::lock_guard lock(mutex_);
    if (record_ == nullptr) {
      record_ = std::move(record);
    }
  }
  logger::RecordPtr record() {
    std::lock_guard lock(mutex_);
    return record_;
  }

 private:
  std::mutex mutex_;
  logger::RecordPtr record_;  // Guarded by mutex_.
};

// The logging call every benchmark makes, one source line for all of them.
void logRequest(logger::Logger& log, std::int64_t n) {
  log.Info("request %d served in %d ms", n, n % 97);
}

// Time a thread has spent on a CPU and waiting in the run queue for one,
// in seconds, from /proc/<...>/task/<id>/schedstat; zeros when unreadable.
struct CpuTimes {
  double running = 0;
  double waiting = 0;
};

CpuTimes cpuTimes(const std::filesystem::path& task) {
  std::ifstream in(task / "schedstat");
  double running_ns = 0;
  double waiting_ns = 0;
  in >> running_ns >> waiting_ns;
  return CpuTimes{running_ns / 1e9, waiting_ns / 1e9};
}

// The /proc directory of this process's thread named `name`, or empty.
std::filesystem::path threadNamed(std::string_view name) {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end;
       !error && it != end; it.increment(error)) {
    std::ifstream comm(it->path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) {
      return it->path();
    }
  }
  return {};
}

struct PlainRun {
  double seconds = 0;
  double running = 0;  // On a CPU.
};

// Formats `record` and writes it with one write(2), `count` times, into
// `path`. Fails (returns nothing) when it cannot write.
std::optional<PlainRun> plainWrites(const std::string& path,
                                    const logger::LogRecord& record,
                                    std::int64_t count) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    return std::nullopt;
  }
  const std::string pattern(logger::kDefaultFilePattern);
  const CpuTimes cpu_start = cpuTimes("/proc/thread-self");
  const SteadyClock::time_point start = SteadyClock::now();
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string text = logger::FormatLogRecord(pattern, &record);
    if (::write(fd, text.data(), text.size()) !=
        static_cast<ssize_t>(text.size())) {
      ::close(fd);
      return std::nullopt;
    }
  }
  PlainRun run;
  run.seconds = secondsSince(start);
  run.running = cpuTimes("/proc/thread-self").running - cpu_start.running;
  ::close(fd);
  return run;
}

void BM_FileWriterRecords(benchmark::State& state) {
  Scratch scratch;
  auto sample = std::make_shared<FirstRecord>();
  {
    logger::Logger log;
    log.AddFilter("sample", logger::Level::kInfo, sample);
    logRequest(log, 1);
  }
  // Half of the plain loop before the writer and half after, so that a
  // machine growing busier or quieter meanwhile sways both alike.
  const auto half = static_cast<std::int64_t>(state.max_iterations / 2 + 1);
  const std::optional<PlainRun> plain_before =
      plainWrites(scratch.File("plain.log"), *sample->record(), half);
  auto writer = logger::NewFileLogWriter(scratch.File("bench.log"), false);
  if (!scratch.ok() || !plain_before || writer == nullptr) {
    state.SkipWithError("cannot write into the scratch directory");
    return;
  }
  const std::filesystem::path task = threadNamed(logger::kTaskThreadName);
  const CpuTimes task_start = cpuTimes(task);
  logger::Logger log;
  log.AddFilter("file", logger::Level::kInfo, writer);
  std::int64_t n = 0;
  const SteadyClock::time_point start = SteadyClock::now();
  for (auto _ : state) {
    logRequest(log, n);
    ++n;
  }
  // Read while the task still exists; at most two queues' worth of
  // records are still to be written.
  const CpuTimes task_end = cpuTimes(task);
  // The records still queued are part of the work.
  writer->Close();
  writer->Wait();
  const double seconds = secondsSince(start);
  const std::optional<PlainRun> plain_after =
      plainWrites(scratch.File("plain.log"), *sample->record(), half);
  if (!plain_after) {
    state.SkipWithError("cannot write into the scratch directory");
    return;
  }
  const auto records = static_cast<double>(state.iterations());
  const auto plain_records = static_cast<double>(2 * half);
  const double plain =
      plain_records / (plain_before->seconds + plain_after->seconds);
  state.SetIterationTime(seconds);
  state.SetItemsProcessed(state.iterations());
  state.counters["plain"] = plain;
  state.counters["ratio"] = records / seconds / plain;
  // Where the time went, per record: CPU time of the plain loop and of the
  // writer's task, and the task's wait for a CPU (a busy machine's share).
  state.counters["plain_cpu_ns"] =
      (plain_before->running + plain_after->running) * 1e9 / plain_records;
  state.counters["task_cpu_ns"] =
      (task_end.running - task_start.running) * 1e9 / records;
  state.counters["task_wait_ns"] =
      (task_end.waiting - task_start.waiting) * 1e9 / records;
}
BENCHMARK(BM_FileWriterRecords)->UseManualTime();

void BM_InfoWithRoom(benchmark::State& state) {
  Scratch scratch;
  auto writer = logger::NewFileLogWriter(scratch.File("bench.log"), false);
  if (writer == nullptr) {
    state.SkipWithError("cannot open the log file");
    return;
  }
  logger::Logger log;
  log.AddFilter("file", logger::Level::kInfo, writer);
  const std::int64_t burst = state.range(0);
  std::int64_t n = 0;
  double measured = 0;
  for (auto _ : state) {
    const SteadyClock::time_point start = SteadyClock::now();
    for (std::int64_t i = 0; i < burst; ++i) {
      logRequest(log, n++);
    }
    const double seconds = secondsSince(start);
    measured += seconds;
    state.SetIterationTime(seconds);
    // A rotation request follows the records before it, so once the task
    // has taken it the queue is empty again; the pause lets the task finish
    // the rotation and fall asleep. Outside the measured time.
    writer->Rotate();
    const SteadyClock::time_point pause = SteadyClock::now();
    while (secondsSince(pause) < 50e-6) {
    }
  }
  log.Close();
  writer->Wait();
  state.counters["ns_per_Info"] =
      n == 0 ? 0 : measured * 1e9 / static_cast<double>(n);
}
BENCHMARK(BM_InfoWithRoom)->Arg(1)->Arg(16)->UseManualTime()->MinTime(0.05);

void BM_RejectedLevel(benchmark::State& state) {
  Scratch scratch;
  logger::Logger log;
  log.AddFilter("file", logger::Level::kError,
                logger::NewFileLogWriter(scratch.File("bench.log"), false));
  std::int64_t n = 0;
  for (auto _ : state) {
    log.Debug("request %d served in %d ms", n, n % 97);
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
  log.Close();
}
BENCHMARK(BM_RejectedLevel);

void BM_FormatLogRecord(benchmark::State& state) {
  logger::LogRecord record;
  record.level = logger::Level::kInfo;
  record.created = logger::SystemNow();
  record.source = "worker::run:42";
  record.message = "request 1234 served in 17 ms";
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        logger::FormatLogRecord(logger::kDefaultFilePattern, &record));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatLogRecord);

}  // namespace

BENCHMARK_MAIN();
