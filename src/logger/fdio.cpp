#include "logger/fdio.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace logger {

base::Error WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return base::Error(ErrnoText(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return base::Error();
}

void WriteStderr(std::string_view text) {
  // Nothing sensible is left to do when the error stream itself fails.
  (void)WriteAll(STDERR_FILENO, text);
}

std::string ErrnoText(int error) {
  char buffer[256];
  // The GNU variant returns a pointer that need not be `buffer`.
  return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace logger
