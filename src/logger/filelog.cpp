/*
 * Callers only put records and rotation requests on a queue, and one task takes them off in order
 * and does the file work. For each record the task checks the limits, rotates if one is reached,
 * formats the text and writes it straight to the descriptor. Settings and the file state share one
 * mutex, which the task holds while it handles a batch or a request. The first failed write or
 * rotation ends the task, which then stops the queue and closes the file. Creation opens the first
 * file through the same rotation step before the task starts.
 */
#include "logger/filelog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "logger/fdio.hpp"
#include "logger/pattlog.hpp"
#include "platform/base/format.hpp"

namespace logger {

namespace {

// The largest number tried for a renamed file, and the last one that fits the three digits of
// %03d.
constexpr int kMaxLogNumber = 999;

// Uses lstat, so a dangling symbolic link counts as existing and its name is not taken by a
// rename. A failure of lstat for whatever reason reads as absent.
bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

void reportFailure(const std::string& filename, const base::Error& error) {
  WriteStderr(
      base::Format("FileLogWriter(%q): %s\n", filename, error.message()));
}

}  // namespace

FileLogWriter::FileLogWriter(std::string filename, bool rotate, Clock clock)
    : filename_(std::move(filename)),
      clock_(std::move(clock)),
      rec_(kLogBufferLength),
      rotate_(rotate) {}

// Close lets the task run to its end, and the wait must come before the members go away, because
// the task works on them through a plain pointer.
FileLogWriter::~FileLogWriter() {
  Close();
  task_.Wait();
  // Only a writer whose task never started still holds its file here.
  std::lock_guard lock(mutex_);
  closeFile();
}

void FileLogWriter::Close() {
  rec_.Close();
}

void FileLogWriter::LogWrite(RecordPtr record) {
  (void)rec_.Push(std::move(record));
}

void FileLogWriter::Wait() {
  task_.Wait();
}

bool FileLogWriter::WaitFor(std::chrono::milliseconds timeout) {
  return task_.WaitFor(timeout);
}

FileLogWriter& FileLogWriter::SetFormat(std::string pattern) {
  std::lock_guard lock(mutex_);
  format_ = std::move(pattern);
  return *this;
}

FileLogWriter& FileLogWriter::SetHeadFoot(std::string header,
                                          std::string trailer) {
  std::lock_guard lock(mutex_);
  header_ = std::move(header);
  trailer_ = std::move(trailer);
  // A file opened at creation has no header yet, since header_ was still empty then. Calling this
  // twice before the first record therefore writes two headers.
  if (maxlines_curlines_ == 0) {
    writeFrame(header_);
  }
  return *this;
}

FileLogWriter& FileLogWriter::SetRotate(bool rotate) {
  std::lock_guard lock(mutex_);
  rotate_ = rotate;
  return *this;
}

FileLogWriter& FileLogWriter::SetRotateDaily(bool daily) {
  std::lock_guard lock(mutex_);
  daily_ = daily;
  return *this;
}

FileLogWriter& FileLogWriter::SetRotateLines(std::int64_t maxlines) {
  std::lock_guard lock(mutex_);
  maxlines_ = maxlines;
  return *this;
}

FileLogWriter& FileLogWriter::SetRotateSize(std::int64_t maxsize) {
  std::lock_guard lock(mutex_);
  maxsize_ = maxsize;
  return *this;
}

void FileLogWriter::Rotate() {
  (void)rec_.Request();
}

void FileLogWriter::run() {
  std::vector<RecordPtr> batch;
  batch.reserve(kLogBufferLength);
  for (bool failed = false; !failed;) {
    batch.clear();
    const RecordQueue::Taken kind = rec_.Take(batch);
    if (kind == RecordQueue::Taken::kEnd) {
      break;
    }
    // Held for the whole batch, so a setter called meanwhile takes effect with the next batch at
    // the earliest.
    std::lock_guard lock(mutex_);
    if (kind == RecordQueue::Taken::kRequest) {
      if (base::Error error = intRotate()) {
        reportFailure(filename_, error);
        break;
      }
      continue;
    }
    for (const RecordPtr& record : batch) {
      if (base::Error error = writeRecord(*record)) {
        reportFailure(filename_, error);
        // The rest of the batch is dropped, and the flag ends the outer loop, which this break
        // alone would not.
        failed = true;
        break;
      }
    }
  }
  // Whoever is still handing records over must not wait for this task.
  rec_.Stop();
  std::lock_guard lock(mutex_);
  closeFile();
}

base::Error FileLogWriter::writeRecord(const LogRecord& record) {
  // Only the daily limit needs today's date, and reading the clock with
  // its zone costs about as much as formatting the record.
  const bool new_day = daily_ && ToCivil(clock_()).day != daily_opendate_;
  // The limits are tested before the write, so a file can pass maxsize_ by part of one record:
  // with a limit of 100 and records of 60 bytes, the second is written at 60 and the third rotates
  // at 120.
  if ((maxlines_ > 0 && maxlines_curlines_ >= maxlines_) ||
      (maxsize_ > 0 && maxsize_cursize_ >= maxsize_) || new_day) {
    if (base::Error error = intRotate()) {
      return error;
    }
  }
  const std::string text = FormatLogRecord(format_, &record);
  if (base::Error error = WriteAll(fd_, text)) {
    return error.Wrap("write " + filename_);
  }
  ++maxlines_curlines_;
  maxsize_cursize_ += static_cast<std::int64_t>(text.size());
  return base::Error();
}

void FileLogWriter::writeFrame(const std::string& pattern) {
  if (fd_ < 0) {
    return;
  }
  const LogRecord frame = HeaderRecord(clock_());
  (void)WriteAll(fd_, FormatLogRecord(pattern, &frame));
}

void FileLogWriter::closeFile() {
  if (fd_ < 0) {
    return;
  }
  // The trailer needs the descriptor still open. Setting fd_ to -1 afterwards makes a second call
  // do nothing.
  writeFrame(trailer_);
  ::close(fd_);
  fd_ = -1;
}

base::Error FileLogWriter::intRotate() {
  closeFile();

  if (rotate_ && exists(filename_)) {
    std::string free_name;
    for (int number = 1; number <= kMaxLogNumber; ++number) {
      std::string candidate = filename_ + base::Format(".%03d", number);
      if (!exists(candidate)) {
        free_name = std::move(candidate);
        break;
      }
    }
    if (free_name.empty()) {
      return base::Error(base::Format(
          "Rotate: Cannot find free log number to rename %s\n", filename_));
    }
    if (::rename(filename_.c_str(), free_name.c_str()) != 0) {
      const std::string reason =
          "rename " + filename_ + " " + free_name + ": " + ErrnoText(errno);
      return base::Error(base::Format("Rotate: %s\n", reason));
    }
  }

  // O_APPEND keeps what is already in the file when nothing was renamed.
  const int fd = ::open(filename_.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    return base::Error("open " + filename_ + ": " + ErrnoText(errno));
  }
  fd_ = fd;
  // One clock reading serves both the header and daily_opendate_, so the two agree even around
  // midnight.
  const Time now = clock_();
  const LogRecord frame = HeaderRecord(now);
  (void)WriteAll(fd_, FormatLogRecord(header_, &frame));
  daily_opendate_ = ToCivil(now).day;
  maxlines_curlines_ = 0;
  maxsize_cursize_ = 0;
  return base::Error();
}

std::shared_ptr<FileLogWriter> NewFileLogWriter(std::string filename,
                                                bool rotate, Clock clock) {
  std::shared_ptr<FileLogWriter> writer(
      new FileLogWriter(std::move(filename), rotate, std::move(clock)));
  {
    // This inner scope releases the mutex before a failed writer is destroyed, as the destructor
    // locks it again.
    std::lock_guard lock(writer->mutex_);
    if (base::Error error = writer->intRotate()) {
      reportFailure(writer->filename_, error);
      return nullptr;
    }
  }
  // A shared pointer held by the task would keep the destructor, and so its Close, from running.
  if (!writer->task_.Start([raw = writer.get()] { raw->run(); })) {
    reportFailure(writer->filename_,
                  base::Error("cannot start the writer task"));
    return nullptr;
  }
  return writer;
}

std::shared_ptr<FileLogWriter> NewXMLLogWriter(std::string filename,
                                               bool rotate, Clock clock) {
  std::shared_ptr<FileLogWriter> writer =
      NewFileLogWriter(std::move(filename), rotate, std::move(clock));
  if (writer == nullptr) {
    return nullptr;
  }
  writer->SetFormat(std::string(kXmlRecordPattern));
  writer->SetHeadFoot(std::string(kXmlHeader), std::string(kXmlTrailer));
  return writer;
}

}  // namespace logger
