#pragma once
// What the download and stream commands share: the destination (standard
// output or a file whose size tells the service where to continue), opening
// it without losing what it holds, and copying a reply body into it through
// one fixed buffer, each piece written as soon as it has been read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/reader.hpp"
#include "platform/base/result.hpp"
#include "platform/http/message.hpp"

namespace plugin {

struct Destination {
  bool to_stdout = true;
  std::string path;  // as the user typed it; empty for standard output
  bool exists = false;
  std::int64_t size = 0;  // 0 when missing or not examinable
};

// Examines `output` ("-" is standard output) and, for a file, adds "SIZE"
// with its current size and "OUTPUT" with the path as typed to `request`.
Destination PrepareDestination(std::string_view output, http::Request& request);

// How a file destination is opened. Append never creates, so a file that
// vanished meanwhile is an error instead of a fresh start.
enum class OpenMode {
  kAppend,          // existing file, written at its end
  kAppendOrCreate,  // created empty when missing, never truncated
  kCreateOrEmpty,   // created, or emptied when it exists
};

// A file descriptor closed when it goes; standard output is never closed.
class OutputFile {
 public:
  OutputFile() = default;
  explicit OutputFile(int fd) : fd_(fd) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OutputFile& operator=(OutputFile&& other) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens `destination` (standard output needs nothing opened). Errors read
// "open <path>: <reason>".
[[nodiscard]] base::Result<OutputFile> OpenDestination(
    const Destination& destination, OpenMode mode);

struct CopyFailure {
  base::Error error;
  // The reader of standard output has gone: nothing more to say to anyone.
  bool closed_pipe = false;
};

// Copies `body` to `fd` until its end, through one buffer of fixed size.
// `counted` is told each piece's length after the piece is written. A
// write error reads "write <name>: <reason>"; a read error is the body's.
std::optional<CopyFailure> CopyBody(
    base::Reader& body, int fd, std::string_view name,
    const std::function<void(std::size_t)>& counted = {});

// The name write errors on standard output use.
inline constexpr std::string_view kStdoutName = "/dev/stdout";

}  // namespace plugin
