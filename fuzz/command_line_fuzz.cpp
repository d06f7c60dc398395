// Argument vectors are untrusted words: run them through the command
// framework with the plug-in's whole command table, so parsing, help,
// flag checks and each command's own validation all run. Requests get a
// fixed empty answer from memory. A download or stream runs only into
// standard output; to a named file it stops after its output check, so no
// file is ever written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command_harness.hpp"
#include "platform/base/reader.hpp"
#include "plugin/commands/filter.hpp"

namespace {

base::Result<http::Response> emptyAnswer(const http::Request& /*request*/) {
  http::Response response;
  response.status_code = 200;
  response.reason = "OK";
  response.proto = "HTTP/1.1";
  response.body = std::make_unique<base::StringReader>("{}");
  return response;
}

// Keeps `command` away from the file system: its action runs only when the
// output is standard output.
void onlyToStandardOutput(cli::Command& command) {
  command.action = [action = std::move(command.action)](
                       cli::Context& context) -> cli::MaybeFailure {
    const std::string output = context.String("output");
    if (output == "-" || output.empty()) {
      return action(context);
    }
    if (auto missing =
            plugin::validateFlags("Output", output, plugin::filterFlags())) {
      return cli::Failure::Message(*missing);
    }
    return std::nullopt;
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::StartPlugin(emptyAnswer);
  for (cli::Command& command : plugin::MainApp().commands) {
    if (command.name == "download" || command.name == "stream") {
      onlyToStandardOutput(command);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find('\0', start);
    words.emplace_back(bytes.substr(start, end - start));
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  // The delete confirmation reads a word; answer no, so it sends only the
  // preview request, unless the last word asks otherwise.
  const std::string answer = words.back() == "y" ? "y\n" : "n\n";
  (void)fuzz::RunCommand(std::move(words), answer);
  return 0;
}
