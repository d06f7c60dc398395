#pragma once
// The console writer: one fixed-format line per record on standard output,
// written by the writer's own task, which starts with the first record.
//
//   [03/14/17 09:05:07] [DEBG] (worker::run:42) hello

#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "logger/core.hpp"
#include "logger/queue.hpp"

namespace logger {

// The console line for `record`, line feed included. `time_text` is the
// record's time as "MM/DD/YY hh:mm:ss".
std::string FormatConsoleLine(const LogRecord& record,
                              std::string_view time_text);

// "MM/DD/YY hh:mm:ss" in the time's own zone.
std::string ConsoleTimeText(const Time& time);

class ConsoleLogWriter final : public LogWriter {
 public:
  // Writes to the descriptor `fd`; a write that fails is ignored.
  explicit ConsoleLogWriter(int fd = STDOUT_FILENO);
  ~ConsoleLogWriter() override;

  void Close() override;
  void LogWrite(RecordPtr record) override;
  void Wait() override;
  [[nodiscard]] bool WaitFor(std::chrono::milliseconds timeout) override;

 private:
  void run();

  const int fd_;
  RecordQueue queue_;
  std::once_flag started_;
  Task task_;
};

// A console writer on standard output.
std::shared_ptr<ConsoleLogWriter> NewConsoleLogWriter();

}  // namespace logger
