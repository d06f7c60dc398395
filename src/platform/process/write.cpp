/*
 * Calls `write` until no data is left, dropping the accepted prefix each time; an error other than
 * EINTR ends the loop.
 */
#include "platform/process/write.hpp"

#include <unistd.h>

#include <cerrno>

namespace process {

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace process
