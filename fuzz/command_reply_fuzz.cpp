// Service replies are untrusted bytes: answer each command of the table
// with them, under a status and headers the input chooses, so every
// handler decodes and shows its reply the way it does in production
// (sessions, restore status, usage, quota, option, status, delete, auth
// and discard through the second client, download and stream errors).
//
// Input: a command byte, a status byte, a switch byte, then the reply
// body; with switch bit 1 the body's first line is the Content-Range
// header instead. Bit 0 answers yes to the delete question.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command_harness.hpp"
#include "platform/base/reader.hpp"

namespace {

struct Reply {
  int status = 200;
  std::string content_range;
  std::string body;
};

Reply& reply() {
  static Reply current;
  return current;
}

base::Result<http::Response> answer(const http::Request& /*request*/) {
  http::Response response;
  response.status_code = reply().status;
  response.reason = "Reason";
  response.proto = "HTTP/1.1";
  if (!reply().content_range.empty()) {
    response.headers.emplace_back("Content-Range", reply().content_range);
  }
  response.body = std::make_unique<base::StringReader>(reply().body);
  return response;
}

const std::vector<std::vector<std::string>>& commandLines() {
  static const std::vector<std::vector<std::string>> lines = {
      {"status"},
      {"status", "-l"},
      {"session", "list"},
      {"session", "create"},
      {"session", "show", "id"},
      {"session", "delete", "id"},
      {"restore", "id"},
      {"usage"},
      {"quota", "usage"},
      {"option"},
      {"option", "-r", "7"},
      {"auth"},
      {"discard"},
      {"delete"},
      {"download", "id"},
      {"stream", "id"},
  };
  return lines;
}

constexpr std::array<int, 16> kStatuses = {200, 201, 204, 206, 301, 400,
                                           401, 403, 404, 409, 416, 429,
                                           500, 502, 503, 999};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::StartPlugin(answer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) {
    return 0;
  }
  const auto& lines = commandLines();
  const std::vector<std::string>& words = lines[data[0] % lines.size()];
  reply().status = kStatuses[data[1] % kStatuses.size()];
  const uint8_t switches = data[2];
  std::string_view body(reinterpret_cast<const char*>(data) + 3, size - 3);
  reply().content_range.clear();
  if ((switches & 2) != 0) {
    const std::size_t line_end = body.find('\n');
    reply().content_range = std::string(body.substr(0, line_end));
    body = line_end == std::string_view::npos ? std::string_view()
                                              : body.substr(line_end + 1);
  }
  reply().body = std::string(body);
  (void)fuzz::RunCommand(words, (switches & 1) != 0 ? "y\n" : "n\n");
  return 0;
}
