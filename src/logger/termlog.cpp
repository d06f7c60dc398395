#include "logger/termlog.hpp"

#include <mutex>
#include <optional>
#include <vector>

#include "logger/fdio.hpp"
#include "platform/base/format.hpp"

namespace logger {

std::string ConsoleTimeText(const Time& time) {
  const CivilTime civil = ToCivil(time);
  return base::Format("%02d/%02d/%02d %02d:%02d:%02d", civil.month, civil.day,
                      civil.year % 100, civil.hour, civil.minute, civil.second);
}

std::string FormatConsoleLine(const LogRecord& record,
                              std::string_view time_text) {
  std::string line;
  line.reserve(32 + record.source.size() + record.message.size());
  line += '[';
  line += time_text;
  line += "] [";
  line += LevelString(record.level);
  line += "] (";
  line += record.source;
  line += ") ";
  line += record.message;
  line += '\n';
  return line;
}

ConsoleLogWriter::ConsoleLogWriter(int fd)
    : fd_(fd), queue_(kLogBufferLength) {}

ConsoleLogWriter::~ConsoleLogWriter() {
  Close();
  task_.Wait();
}

void ConsoleLogWriter::Close() {
  queue_.Close();
}

void ConsoleLogWriter::LogWrite(RecordPtr record) {
  // Every program creates the global console writer, few ever log: the
  // thread is made for the first record, not at start-up.
  std::call_once(started_, [this] {
    if (!task_.Start([this] { run(); })) {
      queue_.Stop();
    }
  });
  (void)queue_.Push(std::move(record));
}

void ConsoleLogWriter::Wait() {
  task_.Wait();
}

bool ConsoleLogWriter::WaitFor(std::chrono::milliseconds timeout) {
  return task_.WaitFor(timeout);
}

void ConsoleLogWriter::run() {
  // The time text changes at most once a second; records of one second may
  // still come from clocks in different zones.
  std::optional<Time> text_time;
  std::string time_text;
  std::vector<RecordPtr> batch;
  batch.reserve(kLogBufferLength);
  while (queue_.Take(batch) != RecordQueue::Taken::kEnd) {
    for (const RecordPtr& record : batch) {
      const Time& created = record->created;
      if (!text_time || text_time->Seconds() != created.Seconds() ||
          text_time->offset != created.offset ||
          text_time->zone != created.zone) {
        text_time = created;
        time_text = ConsoleTimeText(created);
      }
      // Console output is best effort: a closed or full terminal must not
      // stop the program.
      (void)WriteAll(fd_, FormatConsoleLine(*record, time_text));
    }
    batch.clear();
  }
  queue_.Stop();
}

std::shared_ptr<ConsoleLogWriter> NewConsoleLogWriter() {
  return std::make_shared<ConsoleLogWriter>();
}

}  // namespace logger
