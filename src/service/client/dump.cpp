/*
 * Puts a process-wide switch in front of the HTTP debug helpers. InitDebugging sets it from the
 * environment, and the three dump functions do nothing while it is off, as it is until
 * InitDebugging runs. WithClientTrace attaches its hooks without consulting the switch.
 */
#include "service/client/dump.hpp"

#include <cstdlib>
#include <string_view>

#include "platform/base/format.hpp"
#include "platform/http/debug.hpp"

namespace service::client {
namespace {

constexpr http::DebugStyle kStyle{.error_lines = true, .gzip_head = true};

bool& debuggingFlag() {
  static bool flag = false;
  return flag;
}

}  // namespace

void InitDebugging() {
  const char* value = std::getenv("LOGGING_DEBUG");
  // A string_view must not be built from a null pointer, so an unset variable becomes empty text.
  const std::string_view text = value != nullptr ? value : "";
  debuggingFlag() = text == "true" || text == "1";
}

bool Debugging() {
  return debuggingFlag();
}

http::Request WithClientTrace(http::Request request) {
  request.trace = http::DebugTrace(kStyle);
  return request;
}

void DumpRequest(const http::Request& request) {
  if (Debugging()) {
    http::DumpRequest(request, kStyle);
  }
}

void DumpResponse(http::Response& response) {
  if (Debugging()) {
    http::DumpResponse(response, kStyle);
  }
}

void DumpError(const base::Error& error) {
  if (Debugging()) {
    http::WriteDebugLine(base::Format("err = %v\n", error));
  }
}

}  // namespace service::client
