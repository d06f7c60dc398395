#pragma once
// What the command fuzzers share: the plug-in started once with its whole
// command table, a host answering from memory, the HTTP client answering
// through a test exchange, and standard streams that swallow what the
// commands write. Nothing reaches the host, the network or the terminal.

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/client.hpp"
#include "plugin/app.hpp"
#include "plugin/commands/registry.hpp"
#include "plugin/target.hpp"

namespace fuzz {

class NullBuffer final : public std::streambuf {
 protected:
  int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
  std::streamsize xsputn(const char* /*text*/, std::streamsize size) override {
    return size;
  }
};

class MemoryHost final : public plugin::CliConnection {
 public:
  base::Result<std::string> AccessToken() override {
    return std::string("bearer fuzz-token");
  }
  base::Result<std::string> ApiEndpoint() override {
    return std::string("https://api.fuzz.invalid");
  }
  base::Result<std::string> GetCurrentOrgGuid() override {
    return std::string("fuzz-org");
  }
  base::Result<std::string> GetCurrentSpaceGuid() override {
    return std::string("fuzz-space");
  }
  base::Result<bool> HasAPIEndpoint() override { return true; }
};

// Starts the plug-in once, with `exchange` answering every request. The
// commands' own writes to standard output (a download to "-" writes to the
// descriptor itself) and standard error go nowhere.
inline void StartPlugin(http::Exchange exchange) {
  static NullBuffer null_buffer;
  const int null_fd = ::open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    ::dup2(null_fd, STDOUT_FILENO);
    ::close(null_fd);
  }
  std::cout.rdbuf(&null_buffer);
  std::cerr.rdbuf(&null_buffer);
  http::SetExchangeForTesting(std::move(exchange));
  plugin::SetMainCliConnection(std::make_unique<MemoryHost>());
  plugin::StartUp(plugin::RegisterCommands);
  plugin::MainApp().Setup();
}

// Runs `words`, the words after "cf logging", with `answer` as what the
// user types on standard input. Returns the exit status.
inline int RunCommand(std::vector<std::string> words, std::string answer) {
  std::istringstream input(std::move(answer));
  std::streambuf* saved = std::cin.rdbuf(input.rdbuf());
  std::cin.clear();
  words.insert(words.begin(), "logging");
  const int status = plugin::MainApp().Run(words);
  std::cin.rdbuf(saved);
  std::cin.clear();
  std::cout.clear();
  std::cerr.clear();
  return status;
}

}  // namespace fuzz
