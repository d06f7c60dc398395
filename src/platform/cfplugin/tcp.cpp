/*
 * Provides the byte stream to the host over TCP on the loopback address. DialHost checks the port
 * text, connects and hands the descriptor to a TcpStream, which owns it from then on and closes it
 * when destroyed. Both ends of the connection are kept as text for the error messages.
 */
#include "platform/cfplugin/tcp.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/base/ascii.hpp"

namespace cfplugin {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

std::string addressText(const sockaddr_in& address) {
  char host[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

// Waits for a connect that a signal interrupted and returns its outcome.
int finishConnect(int fd) {
  // Waits without a time limit until the socket becomes writable or fails; a further signal just
  // restarts the wait.
  pollfd waiting{fd, POLLOUT, 0};
  while (poll(&waiting, 1, -1) < 0) {
    if (errno != EINTR) {
      return errno;
    }
  }
  int error = 0;
  socklen_t length = sizeof error;
  // Writability alone does not mean success. SO_ERROR holds the outcome of the connect, 0 if it
  // succeeded.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return errno;
  }
  return error;
}

}  // namespace

TcpStream::TcpStream(int fd, std::string local, std::string remote)
    : fd_(fd), local_(std::move(local)), remote_(std::move(remote)) {}

TcpStream::TcpStream(TcpStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      local_(std::move(other.local_)),
      remote_(std::move(other.remote_)) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  // Without this test, a self-move would close the descriptor and lose it.
  if (this != &other) {
    if (fd_ >= 0) {
      close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
    local_ = std::move(other.local_);
    remote_ = std::move(other.remote_);
  }
  return *this;
}

TcpStream::~TcpStream() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

base::Error TcpStream::SocketError(std::string_view op, int error) const {
  std::string text(op);
  text += " tcp " + local_ + "->" + remote_ + ": ";
  text += op;
  text += ": " + base::ErrnoText(error);
  return base::Error(std::move(text));
}

// Returns 0 once the host has closed its side. It may give fewer bytes than asked for, and a read
// interrupted by a signal is repeated.
base::Result<std::size_t> TcpStream::Read(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t count = recv(fd_, buffer, size, 0);
    if (count >= 0) {
      return static_cast<std::size_t>(count);
    }
    if (errno != EINTR) {
      return base::Fail(SocketError("read", errno));
    }
  }
}

base::Result<void> TcpStream::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a host that went away is an error, not a SIGPIPE.
    ssize_t count = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return base::Fail(SocketError("write", errno));
    }
    // send may take only part of the bytes, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

base::Result<TcpStream> DialHost(std::string_view port) {
  // Decimal digits only; the host always passes a number. Go would look a
  // name up in the services database, which we have no use for.
  bool digits = !port.empty();
  uint32_t number = 0;
  for (char c : port) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    // Stops adding digits once the value is above 65535, so it cannot exceed 655359. Without this,
    // "4294967376" would wrap around to port 80.
    if (number <= 0xFFFF) {
      number = number * 10 + static_cast<uint32_t>(c - '0');
    }
  }
  // Tested before the range, so "70000x" is an unknown port, not an invalid one.
  if (!digits) {
    return base::Fail("dial tcp: address tcp/" + std::string(port) +
                      ": unknown port");
  }
  if (number > 0xFFFF) {
    return base::Fail("dial tcp: address " + std::string(port) +
                      ": invalid port");
  }

  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(number));
  inet_pton(AF_INET, kLoopback, &remote.sin_addr);
  const std::string remote_text = addressText(remote);
  const std::string context = "dial tcp " + remote_text + ": ";

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return base::Fail(context + "socket: " + base::ErrnoText(errno));
  }
  int error = 0;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) !=
      0) {
    // An interrupted connect carries on in the background, so it is waited for instead of being
    // started again.
    error = errno == EINTR ? finishConnect(fd) : errno;
  }
  if (error != 0) {
    // The error code was saved earlier, as close may change errno.
    close(fd);
    return base::Fail(context + "connect: " + base::ErrnoText(error));
  }
  int on = 1;
  // Sends small requests at once instead of holding them back to be merged.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

  sockaddr_in local{};
  socklen_t length = sizeof local;
  // Stays "?" if the local address cannot be read; it serves error texts only, so the connection
  // is still usable.
  std::string local_text = "?";
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
    local_text = addressText(local);
  }
  return TcpStream(fd, std::move(local_text), remote_text);
}

}  // namespace cfplugin
