#pragma once
// The file writer: each record laid out by a pattern (pattlog.hpp) into a
// file, framed by a header and a trailer, and rotated by record count, by
// size and by day. With rotation on, the old file is kept under the first
// free numbered name (app.log.001 to app.log.999); without, rotation only
// closes the file with its trailer and appends a new header.
//
// The XML writer is a file writer with a fixed XML pattern, header and
// trailer.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "logger/clock.hpp"
#include "logger/core.hpp"
#include "logger/queue.hpp"
#include "platform/base/result.hpp"

namespace logger {

inline constexpr std::string_view kDefaultFilePattern = "[%D %T] [%L] (%S) %M";
inline constexpr std::string_view kXmlRecordPattern =
    "\t<record level=\"%L\">\n"
    "        <timestamp>%D %T</timestamp>\n"
    "        <source>%S</source>\n"
    "        <message>%M</message>\n"
    "    </record>";
inline constexpr std::string_view kXmlHeader = "<log created=\"%D %T\">";
inline constexpr std::string_view kXmlTrailer = "</log>";

class FileLogWriter final : public LogWriter {
 public:
  ~FileLogWriter() override;

  void Close() override;
  void LogWrite(RecordPtr record) override;
  void Wait() override;
  [[nodiscard]] bool WaitFor(std::chrono::milliseconds timeout) override;

  // Settings, meant to be made right after creation, before records flow.
  // They take effect at the next record or rotation, except that
  // `SetHeadFoot` also writes the new header to the current file at once
  // when no record has been written to it yet.
  FileLogWriter& SetFormat(std::string pattern);
  FileLogWriter& SetHeadFoot(std::string header, std::string trailer);
  FileLogWriter& SetRotate(bool rotate);
  FileLogWriter& SetRotateDaily(bool daily);
  // Rotates when this many records are in the file; 0 or less: no limit.
  FileLogWriter& SetRotateLines(std::int64_t maxlines);
  // Rotates when this many bytes of records are in the file; 0 or less: no
  // limit.
  FileLogWriter& SetRotateSize(std::int64_t maxsize);

  // Hands a rotation request to the task and waits until the task has taken
  // it (not until the rotation is done). Returns at once when the task has
  // stopped.
  void Rotate();

  const std::string& filename() const { return filename_; }

 private:
  friend std::shared_ptr<FileLogWriter> NewFileLogWriter(std::string filename,
                                                         bool rotate,
                                                         Clock clock);
  FileLogWriter(std::string filename, bool rotate, Clock clock);

  void run();
  // Rotates first when a limit is reached, then writes `record`. Requires
  // mutex_.
  base::Error writeRecord(const LogRecord& record);
  // Closes the current file with its trailer, moves it aside when rotating,
  // and opens a fresh one with its header. Requires mutex_.
  base::Error intRotate();
  // Writes the trailer to the open file, if any, and closes it. Requires
  // mutex_.
  void closeFile();
  // Writes `pattern` formatted with a record of the current time; errors
  // are ignored, as a frame line is not a record. Requires mutex_.
  void writeFrame(const std::string& pattern);

  const std::string filename_;
  const Clock clock_;
  RecordQueue rec_;

  // The task is the only one to touch the file while records flow; the
  // mutex makes the settings and `SetHeadFoot`'s header write safe anyway.
  std::mutex mutex_;
  int fd_ = -1;                              // Guarded by mutex_.
  std::string format_{kDefaultFilePattern};  // Guarded by mutex_.
  std::string header_;                       // Guarded by mutex_.
  std::string trailer_;                      // Guarded by mutex_.
  std::int64_t maxlines_ = 0;                // Guarded by mutex_.
  std::int64_t maxlines_curlines_ = 0;       // Guarded by mutex_.
  std::int64_t maxsize_ = 0;                 // Guarded by mutex_.
  std::int64_t maxsize_cursize_ = 0;         // Guarded by mutex_.
  bool daily_ = false;                       // Guarded by mutex_.
  int daily_opendate_ = 0;                   // Guarded by mutex_.
  bool rotate_ = false;                      // Guarded by mutex_.

  Task task_;
};

// Opens `filename` (moving an existing file aside first when `rotate` is
// set) and starts the writer's task. On failure writes
// "FileLogWriter(<quoted name>): <error>" to the standard error stream and
// returns null. `clock` dates headers and trailers and drives daily
// rotation.
std::shared_ptr<FileLogWriter> NewFileLogWriter(std::string filename,
                                                bool rotate,
                                                Clock clock = SystemNow);

// A file writer with the XML record pattern, header and trailer; null when
// the file writer cannot be created.
std::shared_ptr<FileLogWriter> NewXMLLogWriter(std::string filename,
                                               bool rotate,
                                               Clock clock = SystemNow);

}  // namespace logger
