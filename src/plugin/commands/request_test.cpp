/*
 * Runs the request functions against an in-process HTTP server, or against readers made up for one
 * test, and compares whole outputs byte for byte. That works because the fixture fixes what would
 * vary: environment variables supply the target, the clock stands still, the time zone is UTC, and
 * trace lines land in a string. Debugging is off at the start of each test, and a test that needs
 * the flag turns it on before building its request.
 */
#include "plugin/commands/request.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "platform/http/test_server.hpp"
#include "plugin/target.hpp"

namespace plugin {
namespace {

using http::testing::Received;
using http::testing::Reply;
using http::testing::TestServer;

// 2021-06-01 10:11:12.5 UTC.
const std::chrono::system_clock::time_point kFixedTime =
    std::chrono::system_clock::from_time_t(1622542272) +
    std::chrono::milliseconds(500);

// Holds process-wide state for the length of one test: environment variables, the debugging flag,
// the trace output and the trace clock. TearDown undoes these so that nothing leaks into the next
// test.
class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trace shows local times; the fixed clock's read as UTC.
    if (const char* zone = std::getenv("TZ")) {
      // Copied into a string at once, because the setenv below may invalidate the pointer that
      // getenv returned.
      saved_zone_ = zone;
    }
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // With no connection set, the endpoint, token and space that the tests see are those of the
    // variables below.
    SetMainCliConnection(nullptr);
    ::setenv("LOGGING_ENDPOINT", "https://logging.example.com", 1);
    ::setenv("LOGGING_TOKEN", "bearer secret-token", 1);
    ::setenv("LOGGING_SPACE", "space-1", 1);
    // Overrides a LOGGING_DEBUG that the run itself may have been started with.
    debug(false);
    SetTraceOutput(&out_);
    SetTraceClock([] { return kFixedTime; });
  }
  void TearDown() override {
    // The output points at a member of this fixture, so it has to be detached before the fixture
    // is destroyed.
    SetTraceOutput(nullptr);
    SetTraceClock(nullptr);
    // Done before LOGGING_DEBUG is removed below, so the flag is left switched off and not merely
    // without its variable.
    debug(false);
    for (const char* name : {"LOGGING_ENDPOINT", "LOGGING_TOKEN",
                             "LOGGING_SPACE", "LOGGING_DEBUG"}) {
      ::unsetenv(name);
    }
    // Later tests in this process see the zone the run was started in.
    if (saved_zone_) {
      ::setenv("TZ", saved_zone_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

  // Setting the variable is not enough: CheckDebuging has to run after it for the change to be
  // taken up.
  static void debug(bool on) {
    ::setenv("LOGGING_DEBUG", on ? "true" : "false", 1);
    CheckDebuging();
  }

  // The trace with connection identities, which differ per run, masked.
  std::string trace() const {
    // An identity such as "{0x7f3a10 false false 0s}" becomes "{0xID false false 0s}". The pattern
    // is static, so it is compiled once for the whole run.
    static const std::regex identity("\\{0x[0-9a-f]+ ");
    return std::regex_replace(out_.str(), identity, "{0xID ");
  }

  // Consumes the body, so a second call on the same response would not give the text again. It
  // uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
  static std::string readAll(http::Response& response) {
    auto body = base::ReadAll(*response.body);
    EXPECT_TRUE(body) << body.error().message();
    return body ? *body : std::string();
  }

  std::ostringstream out_;
  // Empty when TZ was not set at all, which TearDown has to tell apart from a TZ set to the empty
  // string.
  std::optional<std::string> saved_zone_;
};

TEST_F(RequestTest, StripsOnlyALowerCaseBearerPrefix) {
  struct Case {
    const char* token;
    const char* sent;
  };
  // The prefix is the seven characters "bearer " with its blank, taken off once: "bearer bearer x"
  // keeps its second "bearer", "bearer  two blanks" keeps its second blank, and "bearer" alone
  // stays whole.
  const Case cases[] = {
      {"bearer abc.def", "abc.def"},
      {"Bearer abc.def", "Bearer abc.def"},
      {"BEARER abc", "BEARER abc"},
      {"bearer ", ""},
      {"bearer", "bearer"},
      {"bearerabc", "bearerabc"},
      {"bearer  two blanks", " two blanks"},
      {"bearer bearer x", "bearer x"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    ::setenv("LOGGING_TOKEN", c.token, 1);
    auto request = NewRequest("GET", "/v1/logging/logs");
    ASSERT_TRUE(request) << request.error().message();
    // Comparing the whole collection also shows that no further header is put on at this stage.
    EXPECT_EQ(request->headers,
              (http::Headers{{"X-Auth-Token", c.sent},
                             {"X-Auth-Project-Id", "space-1"},
                             {"Content-Type", "application/json"}}));
  }
}

TEST_F(RequestTest, JoinsEndpointAndPathAsTheyAre) {
  struct Case {
    const char* endpoint;
    const char* path;
    const char* url;
  };
  // Plain concatenation: a slash on both sides gives "//", dot segments are not resolved, and the
  // query stays as written. An empty endpoint leaves a bare path.
  const Case cases[] = {
      {"https://logging.example.com", "/v1/logging/logs",
       "https://logging.example.com/v1/logging/logs"},
      {"https://logging.example.com/", "/v1/logging/logs?listType=true",
       "https://logging.example.com//v1/logging/logs?listType=true"},
      {"https://logging.example.com/base", "/v1/../x",
       "https://logging.example.com/base/v1/../x"},
      {"", "/v1/logging/logs", "/v1/logging/logs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    ::setenv("LOGGING_ENDPOINT", c.endpoint, 1);
    auto request = NewRequest("DELETE", c.path, std::string("{}"));
    // Holds for the empty endpoint too: a URL without a scheme can be built, and it fails only on
    // sending.
    ASSERT_TRUE(request) << request.error().message();
    EXPECT_EQ(request->url, c.url);
    EXPECT_EQ(request->method, "DELETE");
    EXPECT_EQ(request->body, "{}");
    // Debugging is off here, so no hooks are attached.
    EXPECT_EQ(request->trace, nullptr);
  }
}

TEST_F(RequestTest, CreationErrorLeavesNoTrace) {
  // Switched on so that an empty output means something: creation fails before anything is traced.
  debug(true);
  auto bad_method = NewRequest("GET LOST", "/v1/logging/logs");
  ASSERT_FALSE(bad_method);
  EXPECT_EQ(bad_method.error().message(), "invalid method \"GET LOST\"");
  auto bad_path = NewRequest("GET", "/v1/logging/sessions/%zz");
  ASSERT_FALSE(bad_path);
  EXPECT_EQ(bad_path.error().message(),
            "parse \"https://logging.example.com/v1/logging/sessions/%zz\": "
            "invalid URL escape \"%zz\"");
  EXPECT_EQ(out_.str(), "");
}

// Compares the raw bytes the server received. A body is sent even on GET, with Content-Length 7
// for the seven characters of {"A":1}, and an empty space still produces its header, with nothing
// after the colon.
TEST_F(RequestTest, SendsHeadersAndBodyOnGet) {
  TestServer server([](const Received&) { return Reply(200, "OK", "{}"); });
  ::setenv("LOGGING_ENDPOINT", server.Url("").c_str(), 1);
  ::setenv("LOGGING_SPACE", "", 1);
  auto request =
      NewRequest("GET", "/v1/logging/logs", std::string(R"({"A":1})"));
  ASSERT_TRUE(request);
  auto response = DoRequest(*request);
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(readAll(*response), "{}");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].raw(),
            "GET /v1/logging/logs HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.port()) +
                "\r\n"
                "User-Agent: logging-plugin/1.0.1\r\n"
                "Content-Length: 7\r\n"
                "Content-Type: application/json\r\n"
                "X-Auth-Project-Id:\r\n"
                "X-Auth-Token: secret-token\r\n"
                "Accept-Encoding: gzip\r\n"
                "\r\n"
                R"({"A":1})");
}

// The connection moments are expected twice: once between the start and end lines of the request
// dump, and again for the real exchange that follows it.
TEST_F(RequestTest, TracesAndDumpsADebuggingExchange) {
  debug(true);
  TestServer server([](const Received&) {
    return Reply(200, "OK", R"({"LogStatus":[]})",
                 "Content-Type: application/json\r\n");
  });
  ::setenv("LOGGING_ENDPOINT", server.Url("").c_str(), 1);
  auto request = NewRequest("GET", "/v1/logging/logs", std::string("{}"));
  ASSERT_TRUE(request);
  auto response = DoRequest(*request);
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(readAll(*response), R"({"LogStatus":[]})");

  // The port is known only once the server is up, so the expected text is put together around it.
  const std::string port = std::to_string(server.port());
  const std::string moments = "[10:11:12.5] GetConn: 127.0.0.1:" + port +
                              "\n"
                              "[10:11:12.5] GotConn: {0xID false false 0s}\n"
                              "[10:11:12.5] WroteHeader\n"
                              "[10:11:12.5] WroteRequest: {<nil>}\n"
                              "[10:11:12.5] GotFirstResponseByte\n";
  EXPECT_EQ(trace(), "[10:11:12.5] Starting DumpRequest\n" + moments +
                         "GET /v1/logging/logs HTTP/1.1\r\n"
                         "Host: 127.0.0.1:" +
                         port +
                         "\r\n"
                         "User-Agent: logging-plugin/1.0.1\r\n"
                         "Content-Length: 2\r\n"
                         "Content-Type: application/json\r\n"
                         "X-Auth-Project-Id: space-1\r\n"
                         "X-Auth-Token: [PRIVATE DATA HIDDEN]\r\n"
                         "Accept-Encoding: gzip\r\n"
                         "\r\n"
                         "{}\n"
                         "[10:11:12.5] Ending DumpRequest\n" +
                         moments +
                         "[10:11:12.5] Starting DumpResponse\n"
                         "HTTP/1.1 200 OK\r\n"
                         "Content-Length: 16\r\n"
                         "Content-Type: application/json\r\n"
                         "\r\n"
                         R"({"LogStatus":[]})"
                         "\n"
                         "[10:11:12.5] Ending DumpResponse\n");
  // Searches the unmasked output, so the token may not turn up in a trace line either.
  EXPECT_EQ(out_.str().find("secret-token"), std::string::npos);
  // The real request still carries the token.
  EXPECT_NE(server.Requests()[0].head.find("X-Auth-Token: secret-token\r\n"),
            std::string::npos);
}

// The dump is skipped only for the exact spelling "gzip". A reply marked "GZIP" is dumped with its
// compressed bytes as they are.
TEST_F(RequestTest, SkipsGzipDumpButDumpsOtherSpellings) {
  debug(true);
  // Declared before the server because the handler captures it by reference and must not outlive
  // it.
  const std::string compressed = http::testing::Gzip("raw log bytes");
  TestServer server([&](const Received& r) {
    std::string encoding =
        r.head.find("/upper") != std::string::npos ? "GZIP" : "gzip";
    return Reply(200, "OK", compressed,
                 "Content-Encoding: " + encoding + "\r\n");
  });
  ::setenv("LOGGING_ENDPOINT", server.Url("").c_str(), 1);
  for (const char* path : {"/v1/logging/logs/download", "/upper"}) {
    SCOPED_TRACE(path);
    // Drops the first path's output, so each round is checked on its own.
    out_.str("");
    auto request = NewRequest("GET", path);
    ASSERT_TRUE(request);
    // The request names the encoding itself, and the body is expected to reach the caller still
    // compressed.
    http::SetHeader(request->headers, "Accept-Encoding", "gzip");
    auto response = DoRequest(*request);
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(readAll(*response), compressed);
    std::string text = trace();
    // The length of "GotFirstResponseByte\n" is 21, so the tail begins on the next line. The last
    // occurrence is needed because the request dump has already written the same moment once.
    std::string tail = text.substr(text.rfind("GotFirstResponseByte\n") + 21);
    if (std::string(path) == "/upper") {
      EXPECT_EQ(tail,
                "[10:11:12.5] Starting DumpResponse\n"
                "HTTP/1.1 200 OK\r\nContent-Length: " +
                    std::to_string(compressed.size()) +
                    "\r\nContent-Encoding: GZIP\r\n\r\n" + compressed +
                    "\n[10:11:12.5] Ending DumpResponse\n");
    } else {
      EXPECT_EQ(tail,
                "[10:11:12.5] Skip dump response data of gzip encoding.\n");
    }
  }
}

// Yields its bytes, then fails, as a connection that drops mid-body.
class BrokenReader final : public base::Reader {
 public:
  base::Result<std::size_t> Read(char* buffer, std::size_t size) override {
    if (done_) {
      return base::Fail("connection reset");
    }
    done_ = true;
    // Limits the copy to the caller's buffer: a size of 16 gives all of "part", a size of 2 gives
    // "pa".
    std::size_t n = std::min<std::size_t>(size, 4);
    std::copy_n("part", n, buffer);
    return n;
  }

 private:
  bool done_ = false;
};

// Dumping has to read the body, so this checks that the caller afterwards gets the same bytes, and
// the same error where there was one. DumpResponse is called directly and writes although the
// debugging flag is off.
TEST_F(RequestTest, DumpKeepsTheBodyAndItsFailureForTheCaller) {
  http::Response big;
  big.status_code = 200;
  big.reason = "OK";
  big.proto = "HTTP/1.1";
  // 300 KiB of one letter plus a distinct ending, 307203 bytes in all, so a lost tail or a changed
  // length would show.
  std::string bytes(std::size_t{300} * 1024, 'x');
  bytes += "end";
  big.body = std::make_unique<base::StringReader>(bytes);
  DumpResponse(big);
  EXPECT_EQ(readAll(big), bytes);
  EXPECT_NE(out_.str().find("\r\n\r\n" + bytes + "\n[10:11:12.5] Ending"),
            std::string::npos);

  out_.str("");
  http::Response broken;
  broken.status_code = 200;
  broken.body = std::make_unique<BrokenReader>();
  DumpResponse(broken);
  // The error message stands in place of the whole reply: neither the status line nor the four
  // bytes already read are shown.
  EXPECT_EQ(out_.str(),
            "[10:11:12.5] Starting DumpResponse\n"
            "connection reset\n"
            "[10:11:12.5] Ending DumpResponse\n");
  // Has room for more than "part", yet the first read returns just those four bytes, and the
  // failure comes on the next one, in the order the original reader gave them.
  char buffer[16];
  auto first = broken.body->Read(buffer, sizeof buffer);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::string(buffer, *first), "part");
  auto second = broken.body->Read(buffer, sizeof buffer);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "connection reset");
}

// Hands out `size` bytes of 'y' without holding them.
class GeneratedReader final : public base::Reader {
 public:
  explicit GeneratedReader(std::size_t size) : left_(size) {}
  base::Result<std::size_t> Read(char* buffer, std::size_t size) override {
    // Once nothing is left this is 0, which readers return to mark the end of the data.
    std::size_t n = std::min(size, left_);
    std::fill_n(buffer, n, 'y');
    left_ -= n;
    return n;
  }

 private:
  std::size_t left_;
};

TEST_F(RequestTest, DumpRefusesToHoldTooMuchButTheCallerReadsItAll) {
  // Just past the limit: 67108864 + 4096 = 67112960 bytes. The dump has to give up, and the caller
  // still has to receive what it had read by then followed by the rest.
  const std::size_t size = base::kMaxHeldBytes + 4096;
  http::Response huge;
  huge.status_code = 200;
  huge.body = std::make_unique<GeneratedReader>(size);
  DumpResponse(huge);
  EXPECT_EQ(out_.str(),
            "[10:11:12.5] Starting DumpResponse\n"
            "body exceeds the limit of 67108864 bytes\n"
            "[10:11:12.5] Ending DumpResponse\n");
  std::size_t total = 0;
  // Read in pieces of up to 1 MiB and checked piece by piece, so the test does not hold the whole
  // body either.
  std::vector<char> buffer(1 << 20);
  for (;;) {
    auto n = huge.body->Read(buffer.data(), buffer.size());
    ASSERT_TRUE(n) << n.error().message();
    if (*n == 0) {
      break;
    }
    // Only the first *n bytes belong to this read; those after them may be left from an earlier
    // one.
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + *n,
                            [](char c) { return c == 'y'; }));
    total += *n;
  }
  EXPECT_EQ(total, size);
}

// An empty endpoint leaves the URL without a scheme, so the request dump itself fails and shows
// the error between its start and end lines. No connection moment appears. The error returned to
// the caller carries the method and URL in front of the same message.
TEST_F(RequestTest, UnreachableServiceGetsNoResponseDump) {
  debug(true);
  ::setenv("LOGGING_ENDPOINT", "", 1);
  auto request = NewRequest("GET", "/v1/logging/logs");
  ASSERT_TRUE(request);
  auto response = DoRequest(*request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message(),
            "Get \"/v1/logging/logs\": unsupported protocol scheme \"\"");
  EXPECT_EQ(out_.str(),
            "[10:11:12.5] Starting DumpRequest\n"
            "unsupported protocol scheme \"\"\n"
            "[10:11:12.5] Ending DumpRequest\n");
}

TEST_F(RequestTest, WritesNothingAnywhereWhenNotDebugging) {
  TestServer server([](const Received&) { return Reply(500, "Oops", "bad"); });
  // Watch the real stderr too, at the descriptor, for anything the client
  // or this module might print.
  int pipe_ends[2];
  // Non-blocking, so the read at the end returns at once even when the pipe is empty.
  ASSERT_EQ(::pipe2(pipe_ends, O_NONBLOCK), 0);
  // Keeps the real stderr reachable, so that it can be put back after the exchanges.
  int saved = ::dup(2);
  ::dup2(pipe_ends[1], 2);
  // Sends trace lines to stderr, now the pipe, so a stray one is caught there and not in out_.
  SetTraceOutput(nullptr);
  // Covers both outcomes: a reply with status 500, then a failed exchange from the empty endpoint.
  for (const std::string& endpoint : {server.Url(""), std::string()}) {
    ::setenv("LOGGING_ENDPOINT", endpoint.c_str(), 1);
    auto request = NewRequest("GET", "/v1/logging/logs", std::string("{}"));
    ASSERT_TRUE(request);
    auto response = DoRequest(*request);
    if (response) {
      EXPECT_EQ(readAll(*response), "bad");
    }
  }
  // Anything still buffered has to go into the pipe before descriptor 2 is pointed back.
  std::cerr.flush();
  ::dup2(saved, 2);
  ::close(saved);
  ::close(pipe_ends[1]);
  char buffer[256];
  ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
  ::close(pipe_ends[0]);
  // Both 0 (end of the pipe) and -1 (nothing to read) mean that no byte was written.
  EXPECT_LE(n, 0) << std::string(buffer, n > 0 ? n : 0);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(RequestTest, TimestampDropsTrailingZeros) {
  using std::chrono::nanoseconds;
  // 14:03:27 UTC on a whole second, so each fraction below comes from the added nanoseconds alone.
  const auto base = std::chrono::system_clock::from_time_t(1622556207);
  struct Case {
    std::int64_t nanos;
    const char* want;
  };
  // The fraction has nine digits before trimming: 1000 ns is 000001000, which leaves .000001.
  // Zeros in front stay, and a fraction of zero takes its point with it.
  const Case cases[] = {
      {0, "14:03:27"},
      {500000000, "14:03:27.5"},
      {123456789, "14:03:27.123456789"},
      {100000000, "14:03:27.1"},
      {1000, "14:03:27.000001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TraceTimestamp(base + nanoseconds(c.nanos)), c.want);
  }
}

}  // namespace
}  // namespace plugin
