#include "platform/process/descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace process {

void KeepStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
      return;
    }
    // The lowest free number is the closed one, unless a lower one was
    // also free; then move it where it belongs.
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace process
