/*
 * Compares requests and replies with their expected wire text byte for byte, so header order,
 * spacing and line ends all count. Request tests build a Request through the helper below, adjust
 * its headers, URL or trace hooks, and check the text or error message that WireRequest returns.
 * The reply test feeds hand-filled Response values to WireResponse and WireResponseHead, and the
 * last test checks NewRequest by itself.
 */
#include "platform/http/wire.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace http {
namespace {

// On failure this records the error and returns an empty Request, so the calling test goes on
// instead of reading a missing value.
Request request(std::string method, std::string url,
                std::optional<std::string> body = std::nullopt) {
  auto made = NewRequest(method, url, std::move(body));
  EXPECT_TRUE(made) << made.error().message();
  return made ? std::move(*made) : Request{};
}

TEST(Wire, RequestShowsEveryHeaderTheClientSends) {
  Request get =
      request("GET", "https://logging.example.com//v1/logs?listType=true",
              R"({"AtAccountLevel":true})");
  // The names are set in mixed case and out of order; the wire shows them in canonical spelling
  // and sorted. The blanks around "s-1" are trimmed, and the empty project id still gets a line.
  SetHeader(get.headers, "x-auth-token", "secret");
  SetHeader(get.headers, "X-Auth-Project-Id", "");
  SetHeader(get.headers, "content-type", "application/json");
  SetHeader(get.headers, "SESSIONID", " s-1 ");
  auto wire = WireRequest(get);
  ASSERT_TRUE(wire) << wire.error().message();
  // The double slash in the path survives. The JSON body has 23 bytes, and the client's
  // Accept-Encoding follows the sorted caller headers.
  EXPECT_EQ(*wire,
            "GET //v1/logs?listType=true HTTP/1.1\r\n"
            "Host: logging.example.com\r\n"
            "User-Agent: logging-plugin/1.0.1\r\n"
            "Content-Length: 23\r\n"
            "Content-Type: application/json\r\n"
            "Sessionid: s-1\r\n"
            "X-Auth-Project-Id:\r\n"
            "X-Auth-Token: secret\r\n"
            "Accept-Encoding: gzip\r\n"
            "\r\n"
            R"({"AtAccountLevel":true})");
}

TEST(Wire, ContentLengthAndEncodingFollowMethodAndCallerHeaders) {
  struct Case {
    const char* method;
    std::optional<std::string> body;
    Headers headers;
    const char* want;
  };
  // For GET, no body and an empty body give the same head, while POST without a body states a
  // length of 0 and DELETE states none. The caller's own Accept-Encoding appears once, with no
  // second line from the client; Range and HEAD leave it out.
  const Case cases[] = {
      {"GET",
       std::nullopt,
       {},
       "GET /p HTTP/1.1\r\nHost: h:8080\r\nUser-Agent: logging-plugin/1.0.1\r\n"
       "Accept-Encoding: gzip\r\n\r\n"},
      {"GET",
       "",
       {},
       "GET /p HTTP/1.1\r\nHost: h:8080\r\nUser-Agent: logging-plugin/1.0.1\r\n"
       "Accept-Encoding: gzip\r\n\r\n"},
      {"POST",
       std::nullopt,
       {},
       "POST /p HTTP/1.1\r\nHost: h:8080\r\nUser-Agent: "
       "logging-plugin/1.0.1\r\n"
       "Content-Length: 0\r\nAccept-Encoding: gzip\r\n\r\n"},
      {"DELETE",
       std::nullopt,
       {},
       "DELETE /p HTTP/1.1\r\nHost: h:8080\r\nUser-Agent: "
       "logging-plugin/1.0.1\r\n"
       "Accept-Encoding: gzip\r\n\r\n"},
      {"PUT",
       "ab",
       {{"Accept-Encoding", "gzip"}},
       "PUT /p HTTP/1.1\r\nHost: h:8080\r\nUser-Agent: logging-plugin/1.0.1\r\n"
       "Content-Length: 2\r\nAccept-Encoding: gzip\r\n\r\nab"},
      {"GET",
       std::nullopt,
       {{"Range", "bytes=1-"}},
       "GET /p HTTP/1.1\r\nHost: h:8080\r\nUser-Agent: logging-plugin/1.0.1\r\n"
       "Range: bytes=1-\r\n\r\n"},
      {"HEAD",
       std::nullopt,
       {},
       "HEAD /p HTTP/1.1\r\nHost: h:8080\r\nUser-Agent: "
       "logging-plugin/1.0.1\r\n\r\n"},
      // The client's own headers come from the request, not the caller.
      {"GET",
       "x",
       {{"Host", "evil"}, {"Content-Length", "99"}, {"User-Agent", "mine"}},
       "GET /p HTTP/1.1\r\nHost: h:8080\r\nUser-Agent: mine\r\n"
       "Content-Length: 1\r\nAccept-Encoding: gzip\r\n\r\nx"},
      {"GET",
       std::nullopt,
       {{"User-Agent", ""}},
       "GET /p HTTP/1.1\r\nHost: h:8080\r\nAccept-Encoding: gzip\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Request r = request(c.method, "http://h:8080/p", c.body);
    // Replaces the whole list without going through SetHeader, so the table must spell names
    // canonically itself.
    r.headers = c.headers;
    auto wire = WireRequest(r);
    ASSERT_TRUE(wire) << wire.error().message();
    EXPECT_EQ(*wire, c.want);
  }
}

TEST(Wire, RefusesHeadersThatWouldSplitTheHead) {
  Request r = request("GET", "https://h/p");
  // SetHeader takes the value as it is; the refusal comes from WireRequest, which would otherwise
  // write a separate X-Evil line.
  SetHeader(r.headers, "SESSIONID", "1\r\nX-Evil: yes");
  auto wire = WireRequest(r);
  ASSERT_FALSE(wire);
  EXPECT_EQ(wire.error().message(),
            "invalid header field value for \"Sessionid\"");
  r.headers = {{"Bad Name", "x"}};
  EXPECT_EQ(WireRequest(r).error().message(),
            "invalid header field name \"Bad Name\"");
}

TEST(Wire, DryRunReportsEveryMomentInOrder) {
  // Declared before the trace, because the hooks hold a reference to it.
  std::vector<std::string> events;
  auto trace = std::make_shared<Trace>();
  trace->get_conn = [&](const std::string& host_port) {
    events.push_back("GetConn " + host_port);
  };
  trace->got_conn = [&](const ConnInfo& info) {
    // Putting the flags into the event text lets one vector comparison check both order and
    // contents.
    events.push_back(std::string("GotConn ") +
                     (info.reused ? "reused" : "new") +
                     (info.identity != 0 ? " with identity" : ""));
  };
  trace->wrote_headers = [&] { events.push_back("WroteHeaders"); };
  trace->wrote_request = [&](const base::Error& error) {
    // Success has an empty message, hence the trailing blank in the expected "WroteRequest ".
    events.push_back("WroteRequest " + error.message());
  };
  trace->got_first_response_byte = [&] { events.push_back("FirstByte"); };
  // The URL gives no port, yet GetConn reports 443, the default for https.
  Request r = request("GET", "https://logging.example.com/v1");
  r.trace = trace;
  ASSERT_TRUE(WireRequest(r));
  EXPECT_EQ(events,
            (std::vector<std::string>{
                "GetConn logging.example.com:443", "GotConn new with identity",
                "WroteHeaders", "WroteRequest ", "FirstByte"}));

  // A request that cannot be sent fails before any moment is reported.
  events.clear();
  r.url = "/v1/logging/logs";
  auto wire = WireRequest(r);
  ASSERT_FALSE(wire);
  // A relative URL has no scheme, so the quotes in the message are empty.
  EXPECT_EQ(wire.error().message(), "unsupported protocol scheme \"\"");
  EXPECT_TRUE(events.empty());
}

TEST(Wire, ResponseKeepsArrivalOrderAndFraming) {
  Response plain;
  plain.status_code = 200;
  plain.reason = "OK";
  plain.proto = "HTTP/1.1";
  // Sorting would put Content-Length first, so this order shows that reply headers are left as
  // they arrived.
  plain.headers = {{"Content-Type", "application/json"},
                   {"Content-Length", "2"},
                   {"X-Empty", ""}};
  EXPECT_EQ(WireResponse(plain, "{}"),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
            "Content-Length: 2\r\nX-Empty: \r\n\r\n{}");

  // With no reason set, the status line ends right after 404, without a trailing blank.
  Response chunked;
  chunked.status_code = 404;
  chunked.proto = "HTTP/1.1";
  chunked.headers = {{"Transfer-Encoding", "chunked"}};
  // 26 is 1a in hexadecimal, so a size written in decimal would fail here.
  EXPECT_EQ(WireResponse(chunked, std::string(26, 'z')),
            "HTTP/1.1 404\r\nTransfer-Encoding: chunked\r\n\r\n"
            "1a\r\n" +
                std::string(26, 'z') + "\r\n0\r\n\r\n");
  // An empty body leaves only the last chunk.
  EXPECT_EQ(WireResponse(chunked, ""),
            "HTTP/1.1 404\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
  EXPECT_EQ(WireResponseHead(chunked),
            "HTTP/1.1 404\r\nTransfer-Encoding: chunked\r\n\r\n");
}

TEST(Wire, NewRequestRefusesBadMethodsAndUrls) {
  EXPECT_EQ(NewRequest("G ET", "https://h/", std::nullopt).error().message(),
            "invalid method \"G ET\"");
  EXPECT_EQ(NewRequest("GET", "https://h/%x", std::nullopt).error().message(),
            "parse \"https://h/%x\": invalid URL escape \"%x\"");
  // An empty method becomes GET, and a relative URL is accepted here although WireRequest refuses
  // to send one.
  auto defaulted = NewRequest("", "/relative", std::string("b"));
  ASSERT_TRUE(defaulted);
  EXPECT_EQ(defaulted->method, "GET");
  EXPECT_EQ(defaulted->body, "b");
}

}  // namespace
}  // namespace http
