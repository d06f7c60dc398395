#pragma once
// Shared set-up of the client's tests: the debug switch, a fixed clock and
// an in-memory sink for the debug lines. Test code only.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>

#include "platform/http/debug.hpp"
#include "service/client/dump.hpp"

namespace service::client::testing {

// 2021-06-01 10:11:12.5 UTC.
inline const std::chrono::system_clock::time_point kFixedTime =
    std::chrono::system_clock::from_time_t(1622542272) +
    std::chrono::milliseconds(500);

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    debug(false);
    http::SetTraceOutput(&out_);
    http::SetTraceClock([] { return kFixedTime; });
  }
  void TearDown() override {
    http::SetTraceOutput(nullptr);
    http::SetTraceClock(nullptr);
    debug(false);
    ::unsetenv("LOGGING_DEBUG");
  }

  // Sets LOGGING_DEBUG as a user would and lets the switch read it.
  static void debug(bool on) {
    ::setenv("LOGGING_DEBUG", on ? "1" : "0", 1);
    InitDebugging();
  }

  // The debug lines with connection identities, which differ per run,
  // masked.
  std::string trace() const {
    static const std::regex identity("\\{0x[0-9a-f]+ ");
    return std::regex_replace(out_.str(), identity, "{0xID ");
  }

  std::ostringstream out_;
};

}  // namespace service::client::testing
