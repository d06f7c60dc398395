/*
 * Pins the exact text of the service client's debug output and the values that turn it on. Most
 * tests switch debugging on, dump a hand-built message and compare everything captured in `out_`,
 * including the stamped start and end lines. The response tests then read the body again, because
 * dumping must not use it up for the real reader.
 */
#include "service/client/dump.hpp"

#include <gtest/gtest.h>

#include "platform/base/reader.hpp"
#include "service/client/test_support.hpp"

namespace service::client {
namespace {

class Dump : public testing::ClientTest {};

TEST_F(Dump, SwitchFollowsTheEnvironmentExactly) {
  struct Case {
    const char* value;
    bool on;
  };
  // Neither letter case nor surrounding blanks are forgiven: "True" and " 1" both leave the switch
  // off.
  const Case cases[] = {{"1", true},    {"true", true},  {"TRUE", false},
                        {"yes", false}, {"0", false},    {"", false},
                        {" 1", false},  {"True", false}, {"t", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ::setenv("LOGGING_DEBUG", c.value, 1);
    InitDebugging();
    EXPECT_EQ(Debugging(), c.on);
  }
  ::unsetenv("LOGGING_DEBUG");
  // The variable is now missing, not empty, which takes the null branch of InitDebugging.
  InitDebugging();
  EXPECT_FALSE(Debugging());
}

TEST_F(Dump, GzipReplyShowsItsHeadAndKeepsItsBody) {
  debug(true);
  http::Response response;
  response.status_code = 200;
  response.reason = "OK";
  response.proto = "HTTP/1.1";
  response.headers = {{"Content-Encoding", "gzip"}, {"Content-Length", "4"}};
  // Four bytes, as Content-Length says, and too short to be a complete gzip stream, so the body
  // can only come back intact if nobody tries to unpack it.
  response.body = std::make_unique<base::StringReader>("\x1f\x8b..");
  DumpResponse(response);
  EXPECT_EQ(out_.str(),
            "[10:11:12.5] Starting DumpResponse\n"
            "err = <nil>\n"
            "HTTP/1.1 200 OK\r\n"
            "Content-Encoding: gzip\r\n"
            "Content-Length: 4\r\n"
            "\r\n"
            "\n"
            "[10:11:12.5] Ending DumpResponse\n");
  // The body was left out of the dump but must still be there for the caller.
  auto body = base::ReadAll(*response.body);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "\x1f\x8b..");
}

TEST_F(Dump, OtherEncodingsAreDumpedWithTheirBody) {
  debug(true);
  http::Response response;
  response.status_code = 404;
  response.reason = "Not Found";
  response.proto = "HTTP/1.1";
  // Only the lower-case spelling counts as gzip here, so with "GZIP" the body is printed like any
  // other.
  response.headers = {{"Content-Encoding", "GZIP"}};
  response.body = std::make_unique<base::StringReader>("gone");
  DumpResponse(response);
  EXPECT_EQ(out_.str(),
            "[10:11:12.5] Starting DumpResponse\n"
            "err = <nil>\n"
            "HTTP/1.1 404 Not Found\r\n"
            "Content-Encoding: GZIP\r\n"
            "\r\n"
            "gone\n"
            "[10:11:12.5] Ending DumpResponse\n");
  auto body = base::ReadAll(*response.body);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "gone");
}

TEST_F(Dump, FailedRequestDumpShowsTheErrorAndAnEmptyText) {
  debug(true);
  http::Request request;
  request.method = "POST";
  // Without a scheme the request has no wire form; the error takes the "err" line and the empty
  // text leaves just its newline.
  request.url = "/login";
  DumpRequest(request);
  EXPECT_EQ(out_.str(),
            "[10:11:12.5] Starting DumpRequest\n"
            "err = unsupported protocol scheme \"\"\n"
            "\n"
            "[10:11:12.5] Ending DumpRequest\n");
}

TEST_F(Dump, WritesNothingWhenNotDebugging) {
  http::Request request;
  request.method = "POST";
  // A complete URL, unlike in the failure test, so the silence comes from the switch being off.
  request.url = "https://example.com/login";
  DumpRequest(request);
  http::Response response;
  response.status_code = 200;
  response.body = std::make_unique<base::StringReader>("x");
  DumpResponse(response);
  DumpError(base::Error("boom"));
  DumpError(base::Error());
  EXPECT_EQ(out_.str(), "");
}

TEST_F(Dump, ErrorLineShowsNilForNoError) {
  debug(true);
  // An Error without a message stands for success and still writes a line, as "<nil>".
  DumpError(base::Error());
  DumpError(base::Error("204 No Content"));
  EXPECT_EQ(out_.str(), "err = <nil>\nerr = 204 No Content\n");
}

}  // namespace
}  // namespace service::client
