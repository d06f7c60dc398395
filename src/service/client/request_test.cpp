/*
 * Checks how requests are built and how replies become errors, in part by real exchanges with a
 * local test server. The fixture fixes the clock, switches debugging off and collects debug lines
 * in out_, so a test that wants the request dump calls debug(true) before NewRequest. trace()
 * returns those lines with the connection identities masked, and some tests clear out_ after
 * building the request to look at the reply's lines alone.
 */
#include "service/client/request.hpp"

#include <gtest/gtest.h>

#include "platform/http/test_server.hpp"
#include "service/client/test_support.hpp"

namespace service::client {
namespace {

using http::testing::Received;
using http::testing::Reply;
using http::testing::TestServer;

class Request : public testing::ClientTest {};

TEST_F(Request, JoinsEndpointAndPathWithOneSlash) {
  struct Case {
    const char* endpoint;
    const char* path;
    const char* url;
  };
  // An endpoint ending in "//" loses one slash and the join adds one, so two remain. In the last
  // row the path loses its slash and the join puts it back, giving "/login"; building such a
  // request succeeds although it cannot be sent.
  const Case cases[] = {
      {"https://logging.example.com", "/login",
       "https://logging.example.com/login"},
      {"https://logging.example.com/", "/login",
       "https://logging.example.com/login"},
      {"https://logging.example.com", "login",
       "https://logging.example.com/login"},
      {"https://logging.example.com/", "login",
       "https://logging.example.com/login"},
      // Only one slash goes from each side.
      {"https://logging.example.com//", "/login",
       "https://logging.example.com//login"},
      {"https://logging.example.com/", "//login",
       "https://logging.example.com//login"},
      {"https://logging.example.com/base", "/v1/logging/logs/discard",
       "https://logging.example.com/base/v1/logging/logs/discard"},
      {"", "/login", "/login"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = NewRequest(c.endpoint, "POST", c.path, {}, "");
    // Must stop the test on failure, because the next lines dereference the request.
    ASSERT_TRUE(request) << request.error().message();
    EXPECT_EQ(request->url, c.url);
    EXPECT_EQ(request->method, "POST");
  }
}

TEST_F(Request, SetsTheCallersHeadersAndAnExactBody) {
  auto request =
      NewRequest("https://logging.example.com", "POST", "/login",
                 {{"x-auth-token", "t"}, {"Content-Type", "a/b"}}, "");
  ASSERT_TRUE(request);
  // The lower-case "x-auth-token" has to match "X-Auth-Token", and the comparison of the whole set
  // also rules out extra headers.
  EXPECT_EQ(request->headers,
            (http::Headers{{"Content-Type", "a/b"}, {"X-Auth-Token", "t"}}));
  // An empty body is still a body: the optional must hold a value, and that value is the empty
  // string.
  ASSERT_TRUE(request->body.has_value());
  EXPECT_EQ(*request->body, "");
  // With debugging off no trace hooks are attached and nothing is written, since both depend on
  // the same Debugging() check.
  EXPECT_EQ(request->trace, nullptr);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(Request, CreationFailureIsReturnedWithoutDump) {
  debug(true);
  // A space is not allowed in an HTTP method, so creation fails. NewRequest returns before its
  // debug block, which is why out_ stays empty although debugging is on.
  auto request =
      NewRequest("https://logging.example.com", "BAD METHOD", "/login", {}, "");
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error().message(), "invalid method \"BAD METHOD\"");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(Request, DecodesOnlyAnAnswerOfStatus200) {
  struct Case {
    int status;
    const char* reason;
    const char* error;
  };
  // 201 and 204 are successes in HTTP but errors here, as DoJson compares with exactly 200. The
  // error text joins code and reason; the empty text of the first row means no error.
  const Case cases[] = {
      {200, "OK", ""},
      {201, "Created", "201 Created"},
      {204, "No Content", "204 No Content"},
      {404, "Not Found", "404 Not Found"},
      {500, "Internal Server Error", "500 Internal Server Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Each row gets its own server, whose handler answers from the row it captured. A 204 reply
    // carries no body, hence the empty text for it.
    TestServer server([&](const Received&) {
      return Reply(c.status, c.reason, c.status == 204 ? "" : "{\"a\":1}");
    });
    auto request = NewRequest(server.Url(""), "POST", "/x", {}, "");
    ASSERT_TRUE(request);
    // Keeps this value unless the target runs, which shows that a status other than 200 never
    // reaches the target.
    std::string seen = "not called";
    base::Error error = DoJson(*request, [&](std::string_view bytes) {
      seen = std::string(bytes);
      return base::Error();
    });
    EXPECT_EQ(error.message(), c.error);
    EXPECT_EQ(seen, c.status == 200 ? "{\"a\":1}" : "not called");
  }
}

TEST_F(Request, PassesTheTargetsAndTheTransportsErrors) {
  TestServer server([](const Received&) { return Reply(200, "OK", "[]"); });
  auto request = NewRequest(server.Url(""), "POST", "/x", {}, "");
  ASSERT_TRUE(request);
  // The target's error comes back as it is, even though the status was 200.
  EXPECT_EQ(
      DoJson(*request, [](std::string_view) { return base::Error("bad JSON"); })
          .message(),
      "bad JSON");

  // An empty endpoint leaves the URL "/login", which has no scheme. NewRequest accepts it; the
  // failure comes from sending it in DoJson.
  auto unsendable = NewRequest("", "POST", "/login", {}, "");
  ASSERT_TRUE(unsendable);
  EXPECT_EQ(DoJson(*unsendable, [](std::string_view) { return base::Error(); })
                .message(),
            "Post \"/login\": unsupported protocol scheme \"\"");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(Request, SendsAnEmptyBodyWithLengthZero) {
  TestServer server([](const Received&) { return Reply(200, "OK", "{}"); });
  auto request = NewRequest(server.Url("/"), "POST", "/login",
                            {{"X-Auth-Project-Id", ""}}, "");
  ASSERT_TRUE(request);
  // An error object tests true when it holds an error, so false here means the exchange succeeded.
  EXPECT_FALSE(
      DoJson(*request, [](std::string_view) { return base::Error(); }));
  ASSERT_EQ(server.Requests().size(), 1u);
  // Compares the raw bytes, so header order, line ends and the empty value after
  // "X-Auth-Project-Id:" all count. The port is known only once the server runs and is therefore
  // inserted.
  EXPECT_EQ(server.Requests()[0].raw(),
            "POST /login HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.port()) +
                "\r\n"
                "User-Agent: logging-plugin/1.0.1\r\n"
                "Content-Length: 0\r\n"
                "X-Auth-Project-Id:\r\n"
                "Accept-Encoding: gzip\r\n"
                "\r\n");
}

// The whole debug output of one exchange: the request dump when the request
// is built, then the exchange, the reply dump and the outcome.
TEST_F(Request, DumpsAtBuildTimeAndEndsWithTheOutcome) {
  debug(true);
  TestServer server([](const Received&) {
    return Reply(204, "No Content", "", "X-Trace: 1\r\n");
  });
  // The body {"Type":"*"} is 12 bytes long, which is the Content-Length expected in the dump.
  auto request = NewRequest(
      server.Url(""), "POST", "/v1/logging/logs/discard",
      {{"X-Auth-Token", "secret-token"}, {"Content-Type", "application/json"}},
      "{\"Type\":\"*\"}");
  ASSERT_TRUE(request);
  const std::string port = std::to_string(server.port());
  // These lines are written once while the request is dumped and again during the real exchange,
  // so they are kept apart and used twice. The time is the fixture's fixed clock, and 0xID is the
  // mask put in by trace().
  const std::string moments = "[10:11:12.5] GetConn: 127.0.0.1:" + port +
                              "\n"
                              "[10:11:12.5] GotConn: {0xID false false 0s}\n"
                              "[10:11:12.5] WroteHeader\n"
                              "[10:11:12.5] WroteRequest: {<nil>}\n"
                              "[10:11:12.5] GotFirstResponseByte\n";
  // The dump shows the request with the headers added for sending, but with the token's value
  // replaced.
  const std::string request_dump = "[10:11:12.5] Starting DumpRequest\n" +
                                   moments +
                                   "err = <nil>\n"
                                   "POST /v1/logging/logs/discard HTTP/1.1\r\n"
                                   "Host: 127.0.0.1:" +
                                   port +
                                   "\r\n"
                                   "User-Agent: logging-plugin/1.0.1\r\n"
                                   "Content-Length: 12\r\n"
                                   "Content-Type: application/json\r\n"
                                   "X-Auth-Token: [PRIVATE DATA HIDDEN]\r\n"
                                   "Accept-Encoding: gzip\r\n"
                                   "\r\n"
                                   "{\"Type\":\"*\"}\n"
                                   "[10:11:12.5] Ending DumpRequest\n";
  // Nothing has been sent yet, but the dump is out.
  EXPECT_EQ(trace(), request_dump);
  // The connection lines above therefore come from the dump, not from a request that reached this
  // server.
  EXPECT_TRUE(server.Requests().empty());

  base::Error error =
      DoJson(*request, [](std::string_view) { return base::Error(); });
  EXPECT_EQ(error.message(), "204 No Content");
  // The sink was not cleared, so the request dump is still in front. A 204 is an error to DoJson,
  // so the last line carries its status text rather than <nil>.
  EXPECT_EQ(trace(), request_dump + moments +
                         "[10:11:12.5] Starting DumpResponse\n"
                         "err = <nil>\n"
                         "HTTP/1.1 204 No Content\r\n"
                         "Content-Length: 0\r\n"
                         "X-Trace: 1\r\n"
                         "\r\n"
                         "\n"
                         "[10:11:12.5] Ending DumpResponse\n"
                         "err = 204 No Content\n");
  // Masking concerns the output only: the token must be absent there and still reach the server
  // with its real value.
  EXPECT_EQ(out_.str().find("secret-token"), std::string::npos);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(server.Requests()[0].head.find("X-Auth-Token: secret-token\r\n"),
            std::string::npos);
}

TEST_F(Request, GzipReplyIsDumpedWithoutItsBody) {
  debug(true);
  const std::string compressed = http::testing::Gzip("{\"a\":1}");
  TestServer server([&](const Received&) {
    return Reply(200, "OK", compressed, "Content-Encoding: gzip\r\n");
  });
  // With an Accept-Encoding of the caller's, the bytes arrive as sent.
  auto request = NewRequest(server.Url(""), "POST", "/x",
                            {{"Accept-Encoding", "gzip"}}, "");
  ASSERT_TRUE(request);
  // Drops the request dump written by NewRequest, leaving only what DoJson adds.
  out_.str("");
  std::string seen;
  base::Error error = DoJson(*request, [&](std::string_view bytes) {
    seen = std::string(bytes);
    return base::Error();
  });
  EXPECT_FALSE(error);
  // The dump leaves the body out, yet the target still receives all of it.
  EXPECT_EQ(seen, compressed);
  const std::string text = trace();
  // The trace lines of the exchange come first; cutting at the start of the reply dump keeps them
  // out of the comparison.
  const std::string tail =
      text.substr(text.find("[10:11:12.5] Starting DumpResponse"));
  EXPECT_EQ(tail,
            "[10:11:12.5] Starting DumpResponse\n"
            "err = <nil>\n"
            "HTTP/1.1 200 OK\r\n"
            "Content-Length: " +
                std::to_string(compressed.size()) +
                "\r\n"
                "Content-Encoding: gzip\r\n"
                "\r\n"
                "\n"
                "[10:11:12.5] Ending DumpResponse\n"
                "err = <nil>\n");
}

TEST_F(Request, UnsendableRequestEndsWithItsErrorOnly) {
  debug(true);
  auto request = NewRequest("", "POST", "/login", {}, "");
  ASSERT_TRUE(request);
  out_.str("");
  base::Error error =
      DoJson(*request, [](std::string_view) { return base::Error(); });
  // Without a reply there is no reply dump, and the request fails before any connection is traced,
  // so the outcome line stands alone.
  EXPECT_EQ(trace(), "err = " + error.message() + "\n");
  EXPECT_EQ(error.message(),
            "Post \"/login\": unsupported protocol scheme \"\"");
}

}  // namespace
}  // namespace service::client
