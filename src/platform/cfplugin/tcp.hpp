#pragma once
// TCP connections to the host on the loopback address. Failures read as Go's
// dialer and sockets word them ("dial tcp 127.0.0.1:1: connect: connection
// refused"), because the start sequence prints them to the user as the
// host's own plug-in library would.

#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/cfplugin/rpc.hpp"

namespace cfplugin {

// An open connection; closed when destroyed.
class TcpStream final : public Stream {
 public:
  TcpStream(TcpStream&& other) noexcept;
  TcpStream& operator=(TcpStream&& other) noexcept;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;
  ~TcpStream() override;

  [[nodiscard]] base::Result<std::size_t> Read(char* buffer,
                                               std::size_t size) override;
  [[nodiscard]] base::Result<void> Write(std::string_view bytes) override;

 private:
  friend base::Result<TcpStream> DialHost(std::string_view port);
  TcpStream(int fd, std::string local, std::string remote);
  // "read tcp 127.0.0.1:40000->127.0.0.1:5000: read: " and the reason.
  base::Error SocketError(std::string_view op, int error) const;

  int fd_ = -1;
  std::string local_;
  std::string remote_;
};

// Connects to 127.0.0.1 at `port`, given as decimal text. Waits as long as
// the system does; there is no time limit of our own.
[[nodiscard]] base::Result<TcpStream> DialHost(std::string_view port);

}  // namespace cfplugin
