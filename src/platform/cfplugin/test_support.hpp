#pragma once
// Test helpers for the host connection layer: the captured Go vectors, JSON
// views of the host's records, an in-memory connection, and a stand-in host
// on a loopback socket. Included by the *_test.cpp files only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/reader.hpp"
#include "platform/cfplugin/gob.hpp"
#include "platform/cfplugin/rpc.hpp"
#include "platform/cfplugin/wire.hpp"

namespace cfplugin::testing {

using nlohmann::json;

// The vectors, read relative to the test's working directory (the folder).
inline const json& Vectors() {
  static const json vectors = [] {
    std::ifstream file("testdata/host-vectors.json");
    std::stringstream text;
    text << file.rdbuf();
    return json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  }();
  return vectors;
}

inline const json& Vector(const std::string& name) {
  for (const json& entry : Vectors()) {
    if (entry["name"] == name) {
      return entry;
    }
  }
  static const json missing;
  return missing;
}

inline std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::string ClientBytes(const json& vector) {
  return FromHex(vector["client_to_server_hex"].get<std::string>());
}
inline std::string ServerBytes(const json& vector) {
  return FromHex(vector["server_to_client_hex"].get<std::string>());
}

// JSON views of records, in the vectors' form: structs as objects with
// their Go field names, Go's nil map or slice as null.
template <typename T>
json ToJson(const T& value) {
  if constexpr (gob::Record<T>) {
    json object = json::object();
    std::apply(
        [&](const auto&... field) {
          ((object[std::string(field.name)] = ToJson(value.*(field.member))),
           ...);
        },
        gob::StructInfo<T>::kFields);
    return object;
  } else if constexpr (gob::IsVector<T>::value) {
    if (value.empty()) {
      return nullptr;
    }
    json list = json::array();
    for (const auto& element : value) {
      list.push_back(ToJson(element));
    }
    return list;
  } else if constexpr (gob::IsMap<T>::value) {
    if (value.empty()) {
      return nullptr;
    }
    json object = json::object();
    for (const auto& [key, element] : value) {
      object[key] = ToJson(element);
    }
    return object;
  } else {
    return value;
  }
}

template <typename T>
void FromJson(const json& source, T& value) {
  if (source.is_null()) {
    value = T{};
    return;
  }
  if constexpr (gob::Record<T>) {
    std::apply(
        [&](const auto&... field) {
          ((source.contains(std::string(field.name))
                ? FromJson(source[std::string(field.name)],
                           value.*(field.member))
                : void()),
           ...);
        },
        gob::StructInfo<T>::kFields);
  } else if constexpr (gob::IsVector<T>::value) {
    value.clear();
    for (const json& element : source) {
      typename T::value_type item{};
      FromJson(element, item);
      value.push_back(std::move(item));
    }
  } else if constexpr (gob::IsMap<T>::value) {
    value.clear();
    for (const auto& [key, element] : source.items()) {
      FromJson(element, value[key]);
    }
  } else {
    value = source.get<T>();
  }
}

template <typename T>
T FromJson(const json& source) {
  T value{};
  FromJson(source, value);
  return value;
}

// Offsets at which a gob stream's messages begin, plus its end.
inline std::set<std::size_t> MessageBoundaries(const std::string& bytes) {
  std::set<std::size_t> boundaries{0};
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    uint64_t length = static_cast<uint8_t>(bytes[pos++]);
    if (length >= 0x80) {
      const std::size_t count = 256 - length;
      length = 0;
      for (std::size_t i = 0; i < count; ++i) {
        length = (length << 8) | static_cast<uint8_t>(bytes[pos++]);
      }
    }
    pos += length;
    boundaries.insert(pos);
  }
  return boundaries;
}

// A well-formed stream cut into calls: each piece runs up to and including
// the second value message (header and argument, or header and reply).
inline std::vector<std::string> SplitCalls(const std::string& bytes) {
  std::vector<std::string> calls;
  std::size_t start = 0;
  std::size_t pos = 0;
  int values = 0;
  while (pos < bytes.size()) {
    uint64_t length = static_cast<uint8_t>(bytes[pos++]);
    if (length >= 0x80) {
      const std::size_t count = 256 - length;
      length = 0;
      for (std::size_t i = 0; i < count; ++i) {
        length = (length << 8) | static_cast<uint8_t>(bytes[pos++]);
      }
    }
    // The first byte of the id tells its sign: odd encodings are negative.
    uint8_t first = static_cast<uint8_t>(bytes[pos]);
    bool definition =
        first < 0x80
            ? (first & 1) != 0
            : (static_cast<uint8_t>(bytes[pos + 256 - first]) & 1) != 0;
    pos += length;
    if (!definition && ++values == 2) {
      calls.push_back(bytes.substr(start, pos - start));
      start = pos;
      values = 0;
    }
  }
  return calls;
}

// A connection whose answers are fixed bytes and whose requests are kept.
class MemoryStream final : public Stream {
 public:
  explicit MemoryStream(std::string input) : input_(std::move(input)) {}
  base::Result<std::size_t> Read(char* buffer, std::size_t size) override {
    return input_.Read(buffer, size);
  }
  base::Result<void> Write(std::string_view bytes) override {
    written_.append(bytes);
    return {};
  }
  const std::string& written() const { return written_; }

 private:
  base::StringReader input_;
  std::string written_;
};

// One connection of the stand-in host's script.
struct FakeConnection {
  struct Exchange {
    std::string expect;  // Read this many bytes from the client first,
    std::string answer;  // then write these.
  };
  std::vector<Exchange> exchanges;
  // Close right after the last answer instead of waiting for the client to
  // hang up first.
  bool hang_up = false;
};

// The exchanges of a vector, call by call.
inline FakeConnection ReplayOf(const json& vector) {
  FakeConnection connection;
  auto requests = SplitCalls(ClientBytes(vector));
  auto answers = SplitCalls(ServerBytes(vector));
  for (std::size_t i = 0; i < requests.size() && i < answers.size(); ++i) {
    connection.exchanges.push_back({requests[i], answers[i]});
  }
  return connection;
}

// A stand-in host on 127.0.0.1 at a free port. It serves the script's
// connections in order on its own thread, waiting at most 10 seconds for
// anything, and records what each connection received.
class FakeHost {
 public:
  explicit FakeHost(std::vector<FakeConnection> script)
      : script_(std::move(script)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address),
             sizeof address) != 0 ||
        listen(listener_, 16) != 0) {
      problems_.push_back("cannot listen on a loopback port");
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = std::to_string(ntohs(address.sin_port));
    thread_ = std::thread([this] { Serve(); });
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;
  ~FakeHost() {
    Finish();
    close(listener_);
  }

  const std::string& port() const { return port_; }

  // Waits for the script to end. Returns the bytes each connection received.
  const std::vector<std::string>& Finish() {
    if (thread_.joinable()) {
      thread_.join();
      // A connection beyond the script would be waiting to be accepted.
      pollfd pending{listener_, POLLIN, 0};
      if (poll(&pending, 1, 0) > 0) {
        problems_.push_back("a connection beyond the script");
      }
    }
    return received_;
  }
  // What went wrong on the host's side, empty when the script ran through.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  static constexpr int kDeadlineMs = 10000;

  bool Wait(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, kDeadlineMs) > 0;
  }

  // Reads until `received` holds `size` bytes or the client hangs up.
  bool ReadUpTo(int fd, std::string& received, std::size_t size) {
    char buffer[4096];
    while (received.size() < size) {
      if (!Wait(fd)) {
        return false;
      }
      ssize_t count = recv(fd, buffer, sizeof buffer, 0);
      if (count <= 0) {
        return count == 0;
      }
      received.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
  }

  void Serve() {
    for (const FakeConnection& connection : script_) {
      if (!Wait(listener_)) {
        problems_.push_back("no connection came");
        return;
      }
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      std::string received;
      for (const auto& exchange : connection.exchanges) {
        if (!ReadUpTo(fd, received, received.size() + exchange.expect.size())) {
          problems_.push_back("the client went quiet");
        }
        send(fd, exchange.answer.data(), exchange.answer.size(), MSG_NOSIGNAL);
      }
      if (!connection.hang_up &&
          !ReadUpTo(fd, received, static_cast<std::size_t>(-1))) {
        problems_.push_back("the client kept the connection open");
      }
      close(fd);
      received_.push_back(std::move(received));
    }
  }

  std::vector<FakeConnection> script_;
  int listener_ = -1;
  std::string port_;
  std::thread thread_;
  // Written by the serving thread, read after it is joined.
  std::vector<std::string> received_;
  std::vector<std::string> problems_;
};

// A loopback port bound but not listening while the object lives, so that
// connecting is refused; a port bound and released could be taken by any
// other program meanwhile.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 &&
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = std::to_string(ntohs(address.sin_port));
    }
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  ~ClosedPort() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  // Empty when no port could be bound.
  const std::string& port() const { return port_; }

 private:
  int fd_ = -1;
  std::string port_;
};

}  // namespace cfplugin::testing
