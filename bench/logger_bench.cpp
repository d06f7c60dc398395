// Throughput of the logger's hot paths: records through a file writer into a
// temporary file, records at a level no filter takes, and the pattern
// formatter alone.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "logger/core.hpp"
#include "logger/filelog.hpp"
#include "logger/pattlog.hpp"

namespace {

// A temporary directory for the benchmark's log file.
class Scratch {
 public:
  Scratch() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "logger-bench-XXXXXX")
            .string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void BM_FileWriterRecords(benchmark::State& state) {
  Scratch scratch;
  auto writer = logger::NewFileLogWriter(scratch.File("bench.log"), false);
  if (writer == nullptr) {
    state.SkipWithError("cannot open the log file");
    return;
  }
  logger::Logger log;
  log.AddFilter("file", logger::Level::kInfo, writer);
  std::int64_t n = 0;
  for (auto _ : state) {
    log.Info("request %d served in %d ms", n, n % 97);
    ++n;
  }
  // The last records still queued are part of the work.
  writer->Close();
  writer->Wait();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileWriterRecords)->UseRealTime();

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
