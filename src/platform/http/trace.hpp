#pragma once
// Hooks that report the moments of one exchange (looking for a connection,
// getting one, writing the head, writing the whole request, the first reply
// byte), for the debug traces of the callers. Hooks are optional; each may be
// called from any thread, and each moment is reported once per round trip.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/result.hpp"

namespace http {

struct ConnInfo {
  // Stays the same for the life of one connection and differs between
  // connections alive at the same time.
  std::uintptr_t identity = 0;
  bool reused = false;
  bool was_idle = false;
  std::chrono::nanoseconds idle_time{0};
};

struct Trace {
  // The target as "host:port", before a connection is looked for.
  std::function<void(const std::string& host_port)> get_conn;
  // A connection is ready, new or taken from the pool.
  std::function<void(const ConnInfo&)> got_conn;
  std::function<void()> wrote_headers;
  // The whole request is written; `error` is empty on success.
  std::function<void(const base::Error& error)> wrote_request;
  std::function<void()> got_first_response_byte;
};

// "{0xc000123000 false false 0s}": identity in hex, reused, was idle, idle
// time.
std::string FormatConnInfo(const ConnInfo& info);

// A duration the way the traces' readers know it: "0s", "1.5s", "2m3s",
// "1h0m0s", "12.5ms", "3µs", "80ns".
std::string FormatDuration(std::chrono::nanoseconds duration);

}  // namespace http
