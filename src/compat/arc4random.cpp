#include "compat/arc4random.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Reads `size` bytes from /dev/urandom, for kernels before getrandom (3.17).
bool readUrandom(unsigned char* out, std::size_t size) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  return done == size;
}

}  // namespace

extern "C" std::uint32_t arc4random() noexcept {
  unsigned char bytes[sizeof(std::uint32_t)];
  std::size_t done = 0;
  while (done < sizeof bytes) {
    ssize_t n = getrandom(bytes + done, sizeof bytes - done, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Like the C library's, this function cannot report failure; a system
  // with no source of randomness at all is not one to go on on.
  if (done < sizeof bytes && !readUrandom(bytes, sizeof bytes)) {
    std::abort();
  }
  std::uint32_t value = 0;
  for (unsigned char byte : bytes) {
    value = (value << 8) | byte;
  }
  return value;
}
