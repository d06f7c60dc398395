#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the tests of the client and of its
// users. It records every request's bytes as they arrived and answers with
// the raw bytes a handler returns; connections are kept open between
// requests unless the reply says "Connection: close". Plain TCP, one thread
// per connection. Test code only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http::testing {

struct Received {
  std::string head;  // request line and headers, up to the blank line
  std::string body;
  int connection = 0;  // 1 for the first connection accepted, and so on
  std::string raw() const { return head + body; }
};

class TestServer {
 public:
  // Returns the raw reply to one request.
  using Handler = std::function<std::string(const Received&)>;

  explicit TestServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address),
                      &size) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~TestServer() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stopping_ = true;
      for (int fd : open_) {
        ::shutdown(fd, SHUT_RDWR);
      }
    }
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    for (std::thread& worker : workers_) {
      worker.join();
    }
  }

  int port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  std::vector<Received> Requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_;
  }

  // Waits, up to a deadline, until `count` connections have been closed by
  // the client or the server.
  bool WaitForClosedConnections(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return closed_ >= count; });
  }

 private:
  void acceptLoop() {
    for (;;) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        return;
      }
      std::lock_guard<std::mutex> guard(mutex_);
      if (stopping_) {
        ::close(fd);
        return;
      }
      open_.push_back(fd);
      int ordinal = ++accepted_;
      workers_.emplace_back([this, fd, ordinal] { serve(fd, ordinal); });
    }
  }

  static std::size_t contentLength(const std::string& head) {
    std::string lower;
    for (char c : head) {
      lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
      return 0;
    }
    return std::strtoul(head.c_str() + at + 17, nullptr, 10);
  }

  void serve(int fd, int ordinal) {
    std::string buffer;
    char chunk[16 * 1024];
    bool open = true;
    while (open) {
      auto end = buffer.find("\r\n\r\n");
      while (end == std::string::npos) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
          open = false;
          break;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        end = buffer.find("\r\n\r\n");
      }
      if (!open) {
        break;
      }
      Received request;
      request.connection = ordinal;
      request.head = buffer.substr(0, end + 4);
      buffer.erase(0, end + 4);
      std::size_t length = contentLength(request.head);
      while (open && buffer.size() < length) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
          open = false;
        } else {
          buffer.append(chunk, static_cast<std::size_t>(n));
        }
      }
      if (!open) {
        break;
      }
      request.body = buffer.substr(0, length);
      buffer.erase(0, length);
      {
        std::lock_guard<std::mutex> guard(mutex_);
        received_.push_back(request);
      }
      std::string reply = handler_(request);
      for (std::size_t sent = 0; sent < reply.size();) {
        ssize_t n =
            ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
          open = false;
          break;
        }
        sent += static_cast<std::size_t>(n);
      }
      open =
          open && reply.find("\r\nConnection: close\r\n") == std::string::npos;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    std::erase(open_, fd);
    ::close(fd);
    ++closed_;
    changed_.notify_all();
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;             // Guarded by mutex_.
  int accepted_ = 0;                  // Guarded by mutex_.
  int closed_ = 0;                    // Guarded by mutex_.
  std::vector<int> open_;             // Guarded by mutex_.
  std::vector<std::thread> workers_;  // Guarded by mutex_.
  std::vector<Received> received_;    // Guarded by mutex_.
};

// A reply with a Content-Length and the given extra header lines.
inline std::string Reply(int status, const std::string& reason,
                         const std::string& body,
                         const std::string& extra_headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         extra_headers + "\r\n" + body;
}

// `data` as one gzip member.
inline std::string Gzip(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    std::abort();
  }
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
    std::abort();
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace http::testing
