/*
 * Drives the client against local servers whose handlers return raw reply bytes, and checks both
 * sides: the bytes the server received and the response, body or error the caller gets. The tests
 * cover the request's wire form, body decoding, refused framing, trace hooks with connection
 * reuse, and redirects. Where a test needs a port that nobody answers on, it starts a server,
 * notes the port and lets the server go out of scope. The exchange hook and the proxy variables
 * are process-wide, so the tests that set them clear them again.
 */
#include "platform/http/client.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/base/reader.hpp"
#include "platform/http/head_parser.hpp"
#include "platform/http/test_server.hpp"
#include "platform/http/wire.hpp"

namespace http {
namespace {

using testing::Received;
using testing::Reply;
using testing::TestServer;

// A request that cannot be made is recorded as a failure and replaced by an empty one, so that
// callers need no check of their own.
Request request(std::string method, std::string url,
                std::optional<std::string> body = std::nullopt) {
  auto made = NewRequest(method, url, std::move(body));
  EXPECT_TRUE(made) << made.error().message();
  return made ? std::move(*made) : Request{};
}

// Reads `response` to its end or its first error; returns both.
std::pair<std::string, base::Error> readToError(Response& response) {
  std::string out;
  char buffer[4096];
  for (;;) {
    auto n = response.body->Read(buffer, sizeof buffer);
    if (!n) {
      return {out, n.error()};
    }
    if (*n == 0) {
      return {out, base::Error()};
    }
    out.append(buffer, *n);
  }
}

// `step` is the size of the read buffer, which lets a test choose how finely the body is pulled. A
// read error fails the test but still returns what came before it.
std::string readAll(Response& response, std::size_t step = 64 * 1024) {
  std::string out;
  std::vector<char> buffer(step);
  for (;;) {
    auto n = response.body->Read(buffer.data(), buffer.size());
    EXPECT_TRUE(n) << n.error().message();
    if (!n || *n == 0) {
      return out;
    }
    out.append(buffer.data(), *n);
  }
}

// Pins the exact bytes of a request: the doubled slash in the path survives, header names are put
// in canonical case ("SESSIONID" becomes "Sessionid"), and a header with an empty value is still
// sent. A GET may carry a body, here 14 bytes long.
TEST(Client, SendsExactlyTheWireForm) {
  TestServer server([](const Received&) { return Reply(200, "OK", "{}"); });
  Request get = request("GET", server.Url("//v1/logging/logs?listType=true"),
                        R"({"Type":"app"})");
  SetHeader(get.headers, "x-auth-token", "tok");
  SetHeader(get.headers, "x-auth-project-id", "");
  SetHeader(get.headers, "content-type", "application/json");
  SetHeader(get.headers, "SESSIONID", "s-1");
  auto response = Do(get);
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(readAll(*response), "{}");

  auto received = server.Requests();
  ASSERT_EQ(received.size(), 1u);
  std::string want =
      "GET //v1/logging/logs?listType=true HTTP/1.1\r\n"
      "Host: 127.0.0.1:" +
      std::to_string(server.port()) +
      "\r\n"
      "User-Agent: logging-plugin/1.0.1\r\n"
      "Content-Length: 14\r\n"
      "Content-Type: application/json\r\n"
      "Sessionid: s-1\r\n"
      "X-Auth-Project-Id:\r\n"
      "X-Auth-Token: tok\r\n"
      "Accept-Encoding: gzip\r\n"
      "\r\n"
      R"({"Type":"app"})";
  EXPECT_EQ(received[0].raw(), want);
  // WireRequest has to describe the same bytes that were really sent; the next test relies on it
  // for its expected values.
  auto wire = WireRequest(get);
  ASSERT_TRUE(wire);
  EXPECT_EQ(*wire, want);
}

TEST(Client, SendsEachMethodAsItsWireFormSays) {
  TestServer server([](const Received&) { return Reply(200, "OK", ""); });
  struct Case {
    const char* method;
    std::optional<std::string> body;
  };
  // A missing body and an empty one are different inputs, so both appear.
  const Case cases[] = {
      {"POST", std::nullopt}, {"POST", R"({"a":1})"}, {"DELETE", std::nullopt},
      {"DELETE", "[]"},       {"PUT", "x"},           {"GET", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Request r = request(c.method, server.Url("/p"), c.body);
    auto response = Do(r);
    ASSERT_TRUE(response) << response.error().message();
    readAll(*response);
    // The reply has been read to its end, so the last recorded request is the one just sent.
    EXPECT_EQ(server.Requests().back().raw(), *WireRequest(r));
  }
}

TEST(Client, ReturnsStatusHeadersAndLength) {
  TestServer server([](const Received&) {
    return Reply(404, "Not Found", "missing",
                 "Content-Type: text/plain\r\nx-custom-thing: a b \r\n");
  });
  auto response = Do(request("GET", server.Url("/x")));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status_code, 404);
  EXPECT_EQ(response->Status(), "404 Not Found");
  EXPECT_EQ(response->proto, "HTTP/1.1");
  EXPECT_EQ(response->content_length, 7);
  // The name sent as "x-custom-thing" comes back in canonical case, and the blank after "a b" is
  // dropped.
  EXPECT_EQ(response->headers, (Headers{{"Content-Length", "7"},
                                        {"Content-Type", "text/plain"},
                                        {"X-Custom-Thing", "a b"}}));
  EXPECT_EQ(readAll(*response), "missing");
}

TEST(Client, ReadsChunkedReplies) {
  TestServer server([](const Received&) {
    return std::string(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5\r\nhello\r\n1;ext=1\r\n \r\n6\r\nworld!\r\n0\r\n\r\n");
  });
  auto response = Do(request("GET", server.Url("/c")));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->content_length, -1);
  // Reads of three bytes do not line up with the chunks of 5, 1 and 6 bytes, so chunk borders must
  // not show in the result.
  std::string body = readAll(*response, 3);
  EXPECT_EQ(body, "hello world!");
  // WireResponse writes the body as a single chunk: 5 + 1 + 6 = 12 bytes, which is "c" in hex.
  EXPECT_EQ(WireResponse(*response, body),
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
            "c\r\nhello world!\r\n0\r\n\r\n");
}

// A reply that cannot have a body ends with its head, even one that
// announces chunks.
TEST(Client, BodilessReplyEndsWithItsHeadWhateverItAnnounces) {
  for (const char* status : {"204 No Content", "304 Not Modified"}) {
    SCOPED_TRACE(status);
    // No chunk follows the head, so a client that believed the header would look for a size line
    // that is never sent.
    TestServer server([&](const Received&) {
      return std::string("HTTP/1.1 ") + status +
             "\r\nTransfer-Encoding: chunked\r\n\r\n";
    });
    auto response = Do(request("GET", server.Url("/n")));
    ASSERT_TRUE(response) << response.error().message();
    auto [body, error] = readToError(*response);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(body, "");
  }
}

TEST(Client, DecodesGzipItAskedFor) {
  const std::string plain(200 * 1024, 'a');
  // Answers 400 unless gzip was asked for, so the test also proves that the client adds the header
  // by itself.
  TestServer server([&](const Received& r) {
    if (r.head.find("\r\nAccept-Encoding: gzip\r\n") == std::string::npos) {
      return Reply(400, "Bad Request", "no gzip asked");
    }
    return Reply(200, "OK", testing::Gzip(plain),
                 "Content-Encoding: gzip\r\nContent-Type: text/plain\r\n");
  });
  auto response = Do(request("GET", server.Url("/z")));
  ASSERT_TRUE(response) << response.error().message();
  ASSERT_EQ(response->status_code, 200);
  // Both the encoding and the length described the compressed bytes, so neither may reach a caller
  // who gets the plain ones.
  EXPECT_EQ(response->content_length, -1);
  EXPECT_EQ(response->headers, (Headers{{"Content-Type", "text/plain"}}));
  // The text is one repeated letter, so a little compressed input expands into far more than a
  // 1000-byte buffer holds, and the reader has to carry output over from read to read.
  EXPECT_EQ(readAll(*response, 1000), plain);
}

TEST(Client, HandsOverEncodedBytesWhenCallerSetsAcceptEncoding) {
  const std::string compressed = testing::Gzip("log line\n");
  TestServer server([&](const Received&) {
    return Reply(200, "OK", compressed, "Content-Encoding: gzip\r\n");
  });
  Request r = request("GET", server.Url("/download"));
  SetHeader(r.headers, "accept-encoding", "gzip");
  auto response = Do(r);
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(GetHeader(response->headers, "Content-Encoding"), "gzip");
  // Nothing is decoded here, so the length still matches the body and must be kept.
  EXPECT_EQ(response->content_length,
            static_cast<std::int64_t>(compressed.size()));
  EXPECT_EQ(readAll(*response), compressed);
  std::string head = server.Requests()[0].head;
  // The first and last occurrence are at the same place only if the client did not add a second
  // header to the caller's.
  EXPECT_EQ(head.find("Accept-Encoding"), head.rfind("Accept-Encoding"));
}

TEST(Client, PullsLargeBodyInSmallChunks) {
  std::string big;
  // Counting upwards makes the text differ from place to place, so a block that is lost, repeated
  // or swapped changes the result. A single repeated letter would hide a swap.
  for (int i = 0; big.size() < 1536 * 1024; ++i) {
    big += std::to_string(i) + ",";
  }
  TestServer server([&](const Received&) { return Reply(200, "OK", big); });
  auto response = Do(request("GET", server.Url("/big")));
  ASSERT_TRUE(response) << response.error().message();
  std::string out;
  char buffer[1000];
  std::size_t largest = 0;
  for (;;) {
    auto n = response->body->Read(buffer, sizeof buffer);
    ASSERT_TRUE(n) << n.error().message();
    if (*n == 0) {
      break;
    }
    largest = std::max(largest, *n);
    out.append(buffer, *n);
  }
  EXPECT_LE(largest, sizeof buffer);
  EXPECT_EQ(out.size(), big.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print both 1.5 MiB strings.
  EXPECT_TRUE(out == big);
}

TEST(Client, ReportsRefusedConnection) {
  int port = 0;
  {
    TestServer closed([](const Received&) { return std::string(); });
    port = closed.port();
  }
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  auto response = Do(request("GET", url));
  ASSERT_FALSE(response);
  std::string prefix = "Get \"" + url + "\": ";
  // The words after the prefix come from below the client, so the test asks only that there are
  // some.
  EXPECT_EQ(response.error().message().rfind(prefix, 0), 0u)
      << response.error().message();
  EXPECT_GT(response.error().message().size(), prefix.size());
}

// Nothing listens on the port, so a reply can only have come from the exchange.
TEST(Client, TestExchangeAnswersInsteadOfTheNetworkUntilCleared) {
  int port = 0;
  {
    TestServer closed([](const Received&) { return std::string(); });
    port = closed.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  std::vector<std::string> seen;
  SetExchangeForTesting([&seen](const Request& sent) -> base::Result<Response> {
    seen.push_back(sent.method + " " + sent.url);
    Response response;
    response.status_code = 418;
    response.body = std::make_unique<base::StringReader>("brewed");
    return response;
  });
  auto answered = Do(request("PUT", url, "x"));
  // Cleared before the first ASSERT, because a failing one leaves the test at once; the exchange
  // would then stay set for later tests while holding a reference to the dead `seen`.
  SetExchangeForTesting({});
  ASSERT_TRUE(answered) << answered.error().message();
  EXPECT_EQ(answered->status_code, 418);
  EXPECT_EQ(readToError(*answered).first, "brewed");
  EXPECT_EQ(seen, std::vector<std::string>{"PUT " + url});
  // Cleared, the same request meets the closed port again.
  EXPECT_FALSE(Do(request("PUT", url, "x")));
}

TEST(Client, RefusesUrlsItCannotSend) {
  struct Case {
    const char* method;
    const char* url;
    const char* want;
  };
  // A URL without a scheme is refused with an empty scheme in the message, even when it starts
  // like a host name. The messages also show the method with only its first letter in upper case.
  const Case cases[] = {
      {"GET", "/v1/logging/logs",
       "Get \"/v1/logging/logs\": unsupported protocol scheme \"\""},
      {"DELETE", "logging.example.com/v1",
       "Delete \"logging.example.com/v1\": unsupported protocol scheme \"\""},
      {"POST", "ftp://h/x",
       "Post \"ftp://h/x\": unsupported protocol scheme \"ftp\""},
  };
  for (const Case& c : cases) {
    auto response = Do(request(c.method, c.url));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message(), c.want);
  }
}

// SetHeader accepts the line break, and it is `Do` that refuses the value. The server must have
// seen no request at all, since a head sent up to that point would already be too much.
TEST(Client, RefusesHeaderInjectionBeforeSending) {
  TestServer server([](const Received&) { return Reply(200, "OK", ""); });
  Request r = request("GET", server.Url("/x"));
  SetHeader(r.headers, "SESSIONID", "a\r\nX-Evil: 1");
  auto response = Do(r);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message(),
            "Get \"" + server.Url("/x") +
                "\": invalid header field value for \"Sessionid\"");
  EXPECT_TRUE(server.Requests().empty());
}

TEST(Client, MalformedReplyHeadIsAnError) {
  TestServer server([](const Received&) {
    return std::string(
        "HTTP/1.1 200 OK\r\nno colon here\r\nContent-Length: 0\r\n\r\n");
  });
  auto response = Do(request("GET", server.Url("/x")));
  ASSERT_FALSE(response);
  std::string prefix = "Get \"" + server.Url("/x") + "\": ";
  EXPECT_EQ(response.error().message().rfind(prefix, 0), 0u)
      << response.error().message();
  EXPECT_GT(response.error().message().size(), prefix.size());
}

// Each reply stays on a kept-alive connection, so a client that trusted the
// framing would wait for bytes that never come instead of failing.
TEST(Client, RefusesMalformedFramingAtOnce) {
  struct Case {
    const char* name;
    std::string reply;
    std::string want;  // Part of the error text.
    // Trailers may arrive with the head or later, so they may be refused
    // by either the request or the body.
    bool trailers = false;
  };
  // Ends right after the last chunk's size line, so whatever is appended is read as trailers.
  const std::string chunked_head =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"
      "0\r\n";
  // Stops with the first line that passes the bound, so the total is too large while each line is
  // short.
  std::string trailers;
  while (trailers.size() <= HeadParser::kMaxHeadAndTrailerBytes) {
    trailers += "X-Trailer: " + std::string(100, 't') + "\r\n";
  }
  // Many short lines again, so that the limit on the whole head is what refuses them and not the
  // one on a single line.
  std::string many_lines;
  while (many_lines.size() <= 2 * HeadParser::kMaxHeadBytes) {
    many_lines += "X-More: header\r\n";
  }
  // `want` is compared as a part of the message. Where it is only "Content-Length" or "Get \"",
  // the wording may come from the transport or from the head parser, and the test accepts both.
  const Case cases[] = {
      {"conflicting lengths",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n"
       "hello",
       "message cannot contain multiple Content-Length headers; got "
       "[\"5\" \"6\"]"},
      // The transport may refuse some of these before the head parser sees
      // them; either way the request fails at once.
      {"signed length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
       "Content-Length"},
      {"hex length", "HTTP/1.1 200 OK\r\nContent-Length: 0x5\r\n\r\nhello",
       "bad Content-Length \"0x5\""},
      {"empty length", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n",
       "Content-Length"},
      {"other encoding with length",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 5\r\n"
       "\r\nhello",
       "unsupported transfer encoding: \"gzip\""},
      {"two encodings",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
       "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "too many transfer encodings"},
      {"bare carriage return",
       "HTTP/1.1 200 OK\r\nX-Thing: a\rb\r\nContent-Length: 0\r\n\r\n",
       "malformed HTTP header value for \"X-Thing\""},
      {"name outside a token",
       "HTTP/1.1 200 OK\r\nX(Thing): a\r\nContent-Length: 0\r\n\r\n",
       "malformed HTTP header name"},
      {"status line", "HTTP/1.1 2xx OK\r\nContent-Length: 0\r\n\r\n", "Get \""},
      {"huge header line",
       "HTTP/1.1 200 OK\r\nX-Big: " + std::string(4 << 20, 'b') +
           "\r\nContent-Length: 0\r\n\r\n",
       "header line too long"},
      // Ours is below libcurl's own bound on the whole head, so the text
      // is ours whatever its release.
      {"many header lines",
       "HTTP/1.1 200 OK\r\n" + many_lines + "Content-Length: 0\r\n\r\n",
       "reply head too large"},
      {"endless trailers", chunked_head + trailers + "\r\n",
       "reply trailers larger than 1 MiB", true},
      {"huge trailer line",
       chunked_head + "X-Big: " + std::string(4 << 20, 'b') + "\r\n\r\n",
       "trailer line too long", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server([&c](const Received&) { return c.reply; });
    auto response = Do(request("GET", server.Url("/x")));
    // Apart from the trailer cases the fault lies in the head, so `Do` itself has to fail and must
    // not hand out a response.
    if (!c.trailers) {
      EXPECT_FALSE(response);
    }
    // A response that did come back must fail while its body is read. If the body ended cleanly
    // the message would be empty and the search below would fail.
    const base::Error error =
        response ? readToError(*response).second : response.error();
    EXPECT_NE(error.message().find(c.want), std::string::npos)
        << error.message();
  }
}

TEST(Client, AcceptsRepeatedIdenticalLengthAndLengthBesideChunks) {
  // Two equal lengths count as one. Beside chunks the length of 9 is ignored, or the five bytes of
  // "hello" would look cut off. A blank between a header's name and its colon is let through.
  const std::string replies[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n"
      "hello",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 9\r\n"
      "\r\n5\r\nhello\r\n0\r\n\r\n",
      "HTTP/1.1 200 OK\r\nX-Spaced : yes\r\nContent-Length: 5\r\n\r\nhello",
  };
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
    TestServer server([&reply](const Received&) { return reply; });
    auto response = Do(request("GET", server.Url("/x")));
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(readAll(*response), "hello");
  }
}

TEST(Client, CutOffBodyIsAReadErrorInTheSameWordsWhateverTheRelease) {
  struct Case {
    const char* name;
    std::string reply;
    const char* body;
    std::string want;
  };
  // "only this" is 9 bytes, which leaves 100 - 9 = 91. In the second reply the size "20" is hex
  // for 32 and just three of those bytes arrive. In both cases what did arrive is handed over
  // before the error.
  const Case cases[] = {
      {"length",
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n"
       "only this",
       "only this", "transfer closed with 91 bytes remaining to read"},
      {"chunks",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
       "Connection: close\r\n\r\n9\r\nonly this\r\n20\r\nand",
       "only thisand", "transfer closed with outstanding read data remaining"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server([&c](const Received&) { return c.reply; });
    auto response = Do(request("GET", server.Url("/x")));
    ASSERT_TRUE(response) << response.error().message();
    auto [out, error] = readToError(*response);
    EXPECT_EQ(out, c.body);
    EXPECT_EQ(error.message(), c.want);
  }
}

// Collects hook calls in the order they come, under a mutex so that calls from different threads
// cannot damage the vectors. The hooks keep a plain pointer to the Recorder, so it has to outlive
// every request that carries its trace.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<ConnInfo> connections;

  std::shared_ptr<Trace> trace() {
    auto hooks = std::make_shared<Trace>();
    hooks->get_conn = [this](const std::string& host_port) {
      add("GetConn " + host_port);
    };
    // Takes the lock itself so that both vectors change together. Calling `add` from here would
    // lock the same mutex twice.
    hooks->got_conn = [this](const ConnInfo& info) {
      std::lock_guard<std::mutex> guard(mutex);
      connections.push_back(info);
      events.push_back("GotConn");
    };
    hooks->wrote_headers = [this] { add("WroteHeaders"); };
    hooks->wrote_request = [this](const base::Error& error) {
      add("WroteRequest {" + (error ? error.message() : "<nil>") + "}");
    };
    hooks->got_first_response_byte = [this] { add("GotFirstResponseByte"); };
    return hooks;
  }
  void add(std::string event) {
    std::lock_guard<std::mutex> guard(mutex);
    events.push_back(std::move(event));
  }
};

// Sends the same request twice and expects the same five events in the same order each time, with
// the second round on the first round's connection.
TEST(Client, FiresHooksAndReusesTheConnection) {
  TestServer server([](const Received&) { return Reply(200, "OK", "done"); });
  Recorder recorder;
  Request r = request("GET", server.Url("/one"), std::string(300 * 1024, 'b'));
  r.trace = recorder.trace();
  for (int round = 0; round < 2; ++round) {
    auto response = Do(r);
    ASSERT_TRUE(response) << response.error().message();
    // Reading to the end matters here: dropping the body early would close the connection and
    // leave nothing to reuse.
    EXPECT_EQ(readAll(*response), "done");
  }
  std::string get_conn = "GetConn 127.0.0.1:" + std::to_string(server.port());
  std::vector<std::string> round = {get_conn, "GotConn", "WroteHeaders",
                                    "WroteRequest {<nil>}",
                                    "GotFirstResponseByte"};
  std::vector<std::string> want = round;
  want.insert(want.end(), round.begin(), round.end());
  EXPECT_EQ(recorder.events, want);

  ASSERT_EQ(recorder.connections.size(), 2u);
  const ConnInfo& first = recorder.connections[0];
  const ConnInfo& second = recorder.connections[1];
  // An identity of zero would make the comparison of the two connections below meaningless.
  EXPECT_NE(first.identity, 0u);
  EXPECT_FALSE(first.reused);
  EXPECT_FALSE(first.was_idle);
  EXPECT_EQ(first.idle_time.count(), 0);
  EXPECT_EQ(second.identity, first.identity);
  EXPECT_TRUE(second.reused);
  EXPECT_TRUE(second.was_idle);
  EXPECT_GE(second.idle_time.count(), 0);

  auto received = server.Requests();
  ASSERT_EQ(received.size(), 2u);
  // The server's own numbering confirms the reuse independently of what the hooks reported.
  EXPECT_EQ(received[0].connection, 1);
  EXPECT_EQ(received[1].connection, 1);
  EXPECT_EQ(received[1].body.size(), 300u * 1024);
}

TEST(Client, ClosedConnectionIsNotReportedAsReused) {
  TestServer server([](const Received&) {
    return Reply(200, "OK", "bye", "Connection: close\r\n");
  });
  Recorder recorder;
  Request r = request("GET", server.Url("/x"));
  r.trace = recorder.trace();
  for (int round = 0; round < 2; ++round) {
    auto response = Do(r);
    ASSERT_TRUE(response) << response.error().message();
    readAll(*response);
    // Waits until the server has seen the close, so that the second round cannot start while the
    // old connection is still being taken down.
    ASSERT_TRUE(server.WaitForClosedConnections(round + 1));
  }
  ASSERT_EQ(recorder.connections.size(), 2u);
  EXPECT_FALSE(recorder.connections[1].reused);
}

// get_conn is told before the connection is tried and the other hooks need one that exists, so a
// refused connection leaves a single event.
TEST(Client, FailedConnectionReportsOnlyGetConn) {
  int port = 0;
  {
    TestServer closed([](const Received&) { return std::string(); });
    port = closed.port();
  }
  Recorder recorder;
  Request r = request("GET", "http://127.0.0.1:" + std::to_string(port) + "/x");
  r.trace = recorder.trace();
  ASSERT_FALSE(Do(r));
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"GetConn 127.0.0.1:" +
                                                       std::to_string(port)}));
}

TEST(Client, DroppingABodyEarlyLeavesTheClientUsable) {
  std::string big(512 * 1024, 'q');
  TestServer server([&](const Received&) { return Reply(200, "OK", big); });
  {
    auto response = Do(request("GET", server.Url("/big")));
    ASSERT_TRUE(response) << response.error().message();
    char buffer[10];
    // Takes at most 10 of the 512 KiB; the response is then destroyed at the end of the block with
    // the rest unread. The next request must not find leftovers of that body in its own reply.
    ASSERT_TRUE(response->body->Read(buffer, sizeof buffer));
  }
  auto again = Do(request("GET", server.Url("/big")));
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(readAll(*again).size(), big.size());
}

TEST(Client, FollowsRedirectsOnlyWithinTheSameOrigin) {
  // Declared before `server`, whose handler refers to it, so it is also destroyed after it.
  TestServer elsewhere(
      [](const Received&) { return Reply(200, "OK", "stolen"); });
  TestServer server([&](const Received& r) {
    if (r.head.rfind("POST /moved ", 0) == 0) {
      return Reply(307, "Temporary Redirect", "", "Location: /kept\r\n");
    }
    if (r.head.rfind("POST /see-other ", 0) == 0) {
      return Reply(303, "See Other", "", "Location: /landed?x=1\r\n");
    }
    if (r.head.rfind("GET /away ", 0) == 0) {
      return Reply(302, "Found", "",
                   "Location: " + elsewhere.Url("/took") + "\r\n");
    }
    // Echoes the request line and the body, which lets the table below see the method, path and
    // payload that a redirect ended up with.
    return Reply(200, "OK",
                 r.head.substr(0, r.head.find("\r\n")) + " " + r.body);
  });
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* body;
  };
  // 307 repeats the POST with its payload. 303 turns it into a GET without a body, so nothing
  // follows the blank at the end of the echo. "/away" leads to another port, which is another
  // origin, so the 302 itself is the answer.
  const Case cases[] = {
      {"POST", "/moved", 200, "POST /kept HTTP/1.1 payload"},
      {"POST", "/see-other", 200, "GET /landed?x=1 HTTP/1.1 "},
      {"GET", "/away", 302, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Request r = request(c.method, server.Url(c.path), std::string("payload"));
    SetHeader(r.headers, "X-Auth-Token", "secret");
    auto response = Do(r);
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status_code, c.status);
    EXPECT_EQ(readAll(*response), c.body);
  }
  // The second server got no request at all, so the token in the headers did not reach it either.
  EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST(Client, LoopbackBypassesEnvironmentProxies) {
  TestServer server([](const Received&) { return Reply(200, "OK", "direct"); });
  int dead_port = 0;
  {
    TestServer closed([](const Received&) { return std::string(); });
    dead_port = closed.port();
  }
  // Nothing answers at the proxy's address, so a request sent through it would fail. `no_proxy`
  // names only an unrelated host, which means the bypass has to come from the client and not from
  // the variable.
  std::string proxy = "http://127.0.0.2:" + std::to_string(dead_port);
  ::setenv("http_proxy", proxy.c_str(), 1);
  ::setenv("no_proxy", "example.com", 1);
  // The variables are removed again before the first check, since a failing ASSERT would leave
  // them set for later tests.
  auto response = Do(request("GET", server.Url("/x")));
  ::unsetenv("http_proxy");
  ::unsetenv("no_proxy");
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(readAll(*response), "direct");
}

TEST(Client, StopsEndlessRedirects) {
  TestServer server([](const Received&) {
    return Reply(302, "Found", "", "Location: /again\r\n");
  });
  auto response = Do(request("GET", server.Url("/start")));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message(),
            "Get \"" + server.Url("/again") + "\": stopped after 10 redirects");
  // The request for "/start" plus ten followed redirects to "/again". The eleventh redirect is not
  // followed, but the error above names its target.
  EXPECT_EQ(server.Requests().size(), 11u);
}

}  // namespace
}  // namespace http
