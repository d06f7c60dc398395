/*
 * Shares connections, DNS answers and TLS sessions between transfers through one libcurl share
 * handle, and keeps a record of each connection for the traces. Acquire marks the record of an
 * address pair as busy, Release marks it idle and notes the time, and CloseSocket drops it when
 * libcurl closes the socket. The records have a mutex of their own, apart from the locks that
 * libcurl takes through the share callbacks.
 */
#include "platform/http/pool.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/http/curl_api.hpp"

namespace http::pool {
namespace {

// `idle_since` has a meaning only while `busy` is false.
struct Record {
  bool busy = false;
  std::chrono::steady_clock::time_point idle_since;
};

struct State {
  State() {
    const auto& curl = Curl();
    if (!curl) {
      return;
    }
    share = curl->share_init();
    if (share == nullptr) {
      return;
    }
    curl->share_setopt(share, CURLSHOPT_USERDATA, this);
    curl->share_setopt(share, CURLSHOPT_LOCKFUNC, &State::lock);
    curl->share_setopt(share, CURLSHOPT_UNLOCKFUNC, &State::unlock);
    curl->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  // Each kind of data has its own mutex, so a DNS lookup need not wait for the connection pool.
  // The range check keeps an unknown kind from indexing past the array, and shared access is
  // locked exclusively too.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    auto* self = static_cast<State*>(user);
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) {
      self->locks[data].lock();
    }
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    auto* self = static_cast<State*>(user);
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) {
      self->locks[data].unlock();
    }
  }

  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<Record>>
      connections;  // Guarded by mutex.
};

// Never destroyed: pooled connections may be closed while the process ends.
State& state() {
  static State* instance = new State();
  return *instance;
}

// For any other address family the text is empty and `port` keeps the caller's value.
std::string addressText(const sockaddr_storage& address, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  return text;
}

}  // namespace

CURLSH* Share() {
  return state().share;
}

std::string ConnectionKey(const std::string& local_ip, int local_port,
                          const std::string& remote_ip, int remote_port) {
  // CloseSocket relies on this order: the local half, with the blank after its port, must come
  // first to serve as a prefix.
  return local_ip + " " + std::to_string(local_port) + " " + remote_ip + " " +
         std::to_string(remote_port);
}

ConnInfo Acquire(const std::string& key) {
  State& s = state();
  auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> guard(s.mutex);
  // A new key creates a null entry, and that null is what marks the connection as new.
  std::unique_ptr<Record>& record = s.connections[key];
  ConnInfo info;
  if (!record) {
    record = std::make_unique<Record>();
  } else {
    info.reused = true;
    // A connection can be reused while still busy, when several requests share it; then it was not
    // idle and no idle time is set.
    info.was_idle = !record->busy;
    if (info.was_idle) {
      info.idle_time = now - record->idle_since;
    }
  }
  record->busy = true;
  // The record lives on the heap, so its address stays the same while the map changes. After the
  // connection is closed, a later one may get the same value.
  info.identity = reinterpret_cast<std::uintptr_t>(record.get());
  return info;
}

void Release(const std::string& key) {
  State& s = state();
  auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> guard(s.mutex);
  auto found = s.connections.find(key);
  // The socket may have been closed before the request ended; its record is then gone and there is
  // nothing to mark.
  if (found != s.connections.end()) {
    found->second->busy = false;
    found->second->idle_since = now;
  }
}

int CloseSocket(void*, curl_socket_t socket) {
  sockaddr_storage local{};
  sockaddr_storage remote{};
  socklen_t local_size = sizeof local;
  socklen_t remote_size = sizeof remote;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &local_size) ==
      0) {
    int local_port = 0;
    int remote_port = 0;
    std::string local_ip = addressText(local, local_port);
    // A peer that already reset the connection leaves no peer address; the
    // local address alone then names every candidate.
    std::string prefix = local_ip + " " + std::to_string(local_port) + " ";
    bool has_peer = getpeername(socket, reinterpret_cast<sockaddr*>(&remote),
                                &remote_size) == 0;
    std::string key;
    if (has_peer) {
      std::string remote_ip = addressText(remote, remote_port);
      key = ConnectionKey(local_ip, local_port, remote_ip, remote_port);
    }
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (has_peer) {
      s.connections.erase(key);
    } else {
      std::erase_if(s.connections, [&](const auto& entry) {
        // The prefix ends in a blank, so local port 80 does not also match 8080.
        return entry.first.starts_with(prefix);
      });
    }
  }
  // The record is erased before the socket closes; afterwards the system could give the same
  // address pair to a new connection, whose record would then be lost. The mutex is already
  // released here.
  return close(socket);
}

}  // namespace http::pool
