/*
 * Carries a reply body to standard output or to a file. PrepareDestination looks at the target
 * before the request is sent and puts the file's size and path into the request headers,
 * OpenDestination then opens it in the chosen mode, and CopyBody moves the body through one heap
 * buffer. The size is a snapshot: nothing here checks that the file is unchanged when it is
 * opened.
 */
#include "plugin/commands/destination.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "platform/base/ascii.hpp"
#include "platform/http/header.hpp"
#include "platform/process/write.hpp"

namespace plugin {

namespace {

// Large enough that a fast network read rarely needs two copies, small
// enough to stay out of any memory budget.
constexpr std::size_t kCopyBuffer = 256 * 1024;

}  // namespace

Destination PrepareDestination(std::string_view output,
                               http::Request& request) {
  Destination destination;
  if (output == "-") {
    return destination;
  }
  destination.to_stdout = false;
  destination.path = std::string(output);
  struct stat info {};
  // Any failure of stat, not just a missing file, leaves the size at 0, and "SIZE: 0" is then
  // still sent.
  if (::stat(destination.path.c_str(), &info) == 0) {
    destination.exists = true;
    destination.size = static_cast<std::int64_t>(info.st_size);
  }
  http::SetHeader(request.headers, "SIZE", std::to_string(destination.size));
  http::SetHeader(request.headers, "OUTPUT", destination.path);
  return destination;
}

OutputFile::~OutputFile() {
  // Skips -1, which an empty or moved-from object holds, as well as the three standard streams.
  if (fd_ > STDERR_FILENO) {
    ::close(fd_);
  }
}

base::Result<OutputFile> OpenDestination(const Destination& destination,
                                         OpenMode mode) {
  if (destination.to_stdout) {
    return OutputFile(STDOUT_FILENO);
  }
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kAppend:
      flags |= O_WRONLY | O_APPEND;
      break;
    case OpenMode::kAppendOrCreate:
      flags |= O_RDWR | O_CREAT | O_APPEND;
      break;
    case OpenMode::kCreateOrEmpty:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
  }
  int fd = -1;
  // A signal can interrupt open before it finishes; that is no failure, so it is tried again.
  do {
    fd = ::open(destination.path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return base::Fail("open " + destination.path + ": " +
                      base::ErrnoText(errno));
  }
  return OutputFile(fd);
}

std::optional<CopyFailure> CopyBody(
    base::Reader& body, int fd, std::string_view name,
    const std::function<void(std::size_t)>& counted) {
  auto buffer = std::make_unique<char[]>(kCopyBuffer);
  for (;;) {
    auto got = body.Read(buffer.get(), kCopyBuffer);
    if (!got) {
      return CopyFailure{got.error()};
    }
    // A read of zero bytes marks the end of the body.
    if (*got == 0) {
      return std::nullopt;
    }
    if (int error =
            process::WriteAll(fd, std::string_view(buffer.get(), *got))) {
      // A broken pipe counts as a departed reader only on standard output; elsewhere it stays an
      // ordinary write error.
      return CopyFailure{base::Error("write " + std::string(name) + ": " +
                                     base::ErrnoText(error)),
                         error == EPIPE && fd == STDOUT_FILENO};
    }
    if (counted) {
      counted(*got);
    }
  }
}

}  // namespace plugin
