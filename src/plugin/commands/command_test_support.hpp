#pragma once
// Runs one command handler the way the framework does, against a test
// server named by LOGGING_ENDPOINT, with the command's streams captured and
// its input fed from a text. For regressions that only show in
// what a handler does with a reply. Test code only.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/cli/app.hpp"
#include "platform/http/test_server.hpp"
#include "plugin/target.hpp"

namespace plugin::testing {

struct Outcome {
  std::string out;
  std::string err;
  int status = 0;
};

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainCliConnection(nullptr);
    ::setenv("LOGGING_TOKEN", "bearer secret-token", 1);
    ::setenv("LOGGING_SPACE", "space-1", 1);
    ::unsetenv("LOGGING_DEBUG");
    CheckDebuging();
  }
  void TearDown() override {
    for (const char* name :
         {"LOGGING_ENDPOINT", "LOGGING_TOKEN", "LOGGING_SPACE"}) {
      ::unsetenv(name);
    }
  }

  // Runs `command` with `words` after its name, as `cf logging <name>
  // <words...>`, answering `input` to any question.
  static Outcome Run(const http::testing::TestServer& server,
                     cli::Command command,
                     const std::vector<std::string>& words,
                     const std::string& input = "") {
    ::setenv("LOGGING_ENDPOINT", server.Url("").c_str(), 1);
    std::vector<std::string> args = {"logging", command.name};
    args.insert(args.end(), words.begin(), words.end());
    cli::App app;
    app.name = "logging";
    app.commands.push_back(std::move(command));
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in(input);
    app.writer = &out;
    app.err_writer = &err;
    app.reader = &in;
    app.Setup();
    const int status = app.Run(args);
    return {out.str(), err.str(), status};
  }
};

// A reply that promises more body than it sends, then closes.
inline std::string CutReply(const std::string& status_line,
                            const std::string& body) {
  return status_line +
         "\r\nContent-Length: " + std::to_string(body.size() * 2) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace plugin::testing
