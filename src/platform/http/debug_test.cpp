/*
 * Pins the exact text that the trace hooks and dumps write. The fixture points the process-wide
 * sink at a string stream and stops its clock, so each test can compare the whole output, stamps
 * included. Styles are built with one option set, or none, which leaves the other options at their
 * defaults.
 */
#include "platform/http/debug.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/base/reader.hpp"
#include "platform/base/terminal_stream.hpp"

namespace http {
namespace {

// Marks every format it is given, so a line that skipped it shows.
std::string mark(std::string_view format) {
  return "~" + std::string(format);
}

// The sink outlives each test, so what SetUp installs has to be taken out again in TearDown, which
// runs before `out_` is destroyed.
class Debug : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTraceOutput(&out_);
    // One hour after the epoch is a whole second, so the stamp has no fraction and reads 01:00:00.
    // That holds only with the zone set to UTC below, because stamps are in local time.
    SetTraceClock([] {
      return std::chrono::system_clock::time_point(std::chrono::hours(1));
    });
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    SetTraceOutput(nullptr);
    SetTraceClock(nullptr);
  }
  std::ostringstream out_;
};

// A dump's text passes through the wording once, as the format "%s\n". That is why one "~" stands
// before the whole request, not before each of its lines, and why a lone "\n" follows the blank
// line that ends the head.
TEST_F(Debug, EveryLineGoesThroughTheStylesWording) {
  const DebugStyle style{.translate = mark};
  auto trace = DebugTrace(style);
  trace->get_conn("h:1");
  trace->got_conn(ConnInfo{.identity = 0xab});
  trace->wrote_headers();
  trace->wrote_request(base::Error("broken pipe"));
  trace->got_first_response_byte();
  Request request;
  request.method = "GET";
  request.url = "http://h:1/p";
  SetHeader(request.headers, "X-Auth-Token", "secret");
  DumpRequest(request, style);
  Response response;
  response.status_code = 200;
  response.reason = "OK";
  response.proto = "HTTP/1.1";
  // With `gzip_head` left false this reply yields only the skip line, without start or end lines.
  response.headers = {{"Content-Encoding", "gzip"}};
  DumpResponse(response, style);
  EXPECT_EQ(out_.str(),
            "~[01:00:00] GetConn: h:1\n"
            "~[01:00:00] GotConn: {0xab false false 0s}\n"
            "~[01:00:00] WroteHeader\n"
            "~[01:00:00] WroteRequest: {broken pipe}\n"
            "~[01:00:00] GotFirstResponseByte\n"
            "~[01:00:00] Starting DumpRequest\n"
            "~GET /p HTTP/1.1\r\n"
            "Host: h:1\r\n"
            "User-Agent: logging-plugin/1.0.1\r\n"
            "X-Auth-Token: [PRIVATE DATA HIDDEN]\r\n"
            "Accept-Encoding: gzip\r\n"
            "\r\n"
            "\n"
            "~[01:00:00] Ending DumpRequest\n"
            "~[01:00:00] Skip dump response data of gzip encoding.\n");
}

// Neither dump fails, so both error lines read "<nil>" and the text still follows.
TEST_F(Debug, ErrorLinesFollowEachDumpsStartLine) {
  const DebugStyle style{.error_lines = true};
  Request request;
  request.method = "GET";
  request.url = "http://h:1/p";
  DumpRequest(request, style);
  Response response;
  response.status_code = 500;
  response.reason = "Oops";
  response.proto = "HTTP/1.1";
  response.body = std::make_unique<base::StringReader>("body");
  DumpResponse(response, style);
  EXPECT_EQ(out_.str(),
            "[01:00:00] Starting DumpRequest\n"
            "err = <nil>\n"
            "GET /p HTTP/1.1\r\n"
            "Host: h:1\r\n"
            "User-Agent: logging-plugin/1.0.1\r\n"
            "Accept-Encoding: gzip\r\n"
            "\r\n"
            "\n"
            "[01:00:00] Ending DumpRequest\n"
            "[01:00:00] Starting DumpResponse\n"
            "err = <nil>\n"
            "HTTP/1.1 500 Oops\r\n"
            "\r\n"
            "body\n"
            "[01:00:00] Ending DumpResponse\n");
}

// The reply's bytes reach the caller unchanged; only what the terminal is
// shown is escaped, the dump's own line ends included as they are.
TEST_F(Debug, ShowsControlsAsEscapesOnATerminal) {
  base::MarkTerminal(out_, true);
  const DebugStyle style;
  DebugTrace(style)->get_conn("h\x1b[H:1");
  Response response;
  response.status_code = 200;
  response.reason = "OK\x1b]0;owned\a";
  response.proto = "HTTP/1.1";
  // Mixes sequences that must be escaped (clear screen, a lone carriage return, U+009B in its
  // two-byte UTF-8 form) with ones expected to pass: bold on and off, and the closing "\r\n".
  const std::string body = "\x1b[2Jgone\rX\xc2\x9b\x1b[1mbold\x1b[0m\r\n";
  response.body = std::make_unique<base::StringReader>(body);
  DumpResponse(response, style);
  EXPECT_EQ(out_.str(),
            "[01:00:00] GetConn: h\\x1b[H:1\n"
            "[01:00:00] Starting DumpResponse\n"
            "HTTP/1.1 200 OK\\x1b]0;owned\\a\r\n"
            "\r\n"
            "\\x1b[2Jgone\\rX\\u009b\x1b[1mbold\x1b[0m\r\n\n"
            "[01:00:00] Ending DumpResponse\n");
  // The dump has already drained the original reader, so this reads the replay put in its place.
  EXPECT_EQ(base::ReadAll(*response.body).value(), body);
}

}  // namespace
}  // namespace http
