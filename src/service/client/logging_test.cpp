/*
 * Tests the token and discard calls against a local HTTP server that gives canned replies and
 * records what it receives. The success tests compare the raw request byte for byte, so a change
 * in header order, path or body encoding shows up here. The failure tables pin the exact error
 * texts, which differ between the two calls for the same status. DecodeTokenAnswer is also tested
 * alone, without a server.
 */
#include "service/client/logging.hpp"

#include <gtest/gtest.h>

#include "platform/base/json.hpp"
#include "platform/http/test_server.hpp"
#include "service/client/test_support.hpp"

namespace service::client {
namespace {

using http::testing::Received;
using http::testing::Reply;
using http::testing::TestServer;

class Logging : public testing::ClientTest {};

TEST_F(Logging, TokenAnswerMatchesTheMemberExactlyThenIgnoringCase) {
  struct Case {
    const char* json;
    bool ok;
    const char* token;
  };
  // A missing or null token is a success with empty text, and only GetLoggingToken turns that into
  // an error. Empty input and text after the object are syntax errors, while a bare "null" is
  // accepted. A hyphen for the underscore is a different name, not another spelling.
  const Case cases[] = {
      {R"({"logging_token":"abc","other":1})", true, "abc"},
      {R"({"LOGGING_TOKEN":"up"})", true, "up"},
      {R"({"Logging_Token":"mixed"})", true, "mixed"},
      {R"({"LOGGING_TOKEN":"folded","logging_token":"exact"})", true, "exact"},
      {R"({"logging-token":"no"})", true, ""},
      {R"({})", true, ""},
      {R"({"logging_token":null})", true, ""},
      {"null", true, ""},
      {R"({"logging_token":5})", false, ""},
      {R"(["logging_token"])", false, ""},
      {"not json", false, ""},
      {"", false, ""},
      {R"({"logging_token":"abc"} x)", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto token = DecodeTokenAnswer(c.json);
    // Must be an ASSERT: the lines below read the token or the error according to `c.ok`, and a
    // mismatch would read the one that is not there.
    ASSERT_EQ(token.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*token, c.token);
    } else {
      EXPECT_FALSE(token.error().message().empty());
    }
  }
}

TEST_F(Logging, GetsTheTokenWithTheClientsHeaders) {
  TestServer server([](const Received&) {
    return Reply(200, "OK", R"({"logging_token":"lt-123","expires":5})");
  });
  // The base URL ends in a slash and the path begins with one, yet the request line below must
  // show a single "/login".
  LoggingClient client{server.Url("/"), "space-1", "bearer secret"};
  EXPECT_EQ(client.GetLoggingToken().value(), "lt-123");
  ASSERT_EQ(server.Requests().size(), 1u);
  // The "bearer " prefix is gone from the token, and the service headers come out in name order,
  // the project id before the token, although serviceHeaders lists them the other way round.
  EXPECT_EQ(server.Requests()[0].raw(),
            "POST /login HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.port()) +
                "\r\n"
                "User-Agent: logging-plugin/1.0.1\r\n"
                "Content-Length: 0\r\n"
                "Content-Type: application/json\r\n"
                "X-Auth-Project-Id: space-1\r\n"
                "X-Auth-Token: secret\r\n"
                "Accept-Encoding: gzip\r\n"
                "\r\n");
}

TEST_F(Logging, EveryTokenFailureSaysWhy) {
  struct Case {
    const char* name;
    std::string reply;
    const char* why;
  };
  // The 201 and 401 replies carry a usable token on purpose: any status but 200 must be refused
  // without using the body, and the message is the phrase without its number.
  const Case cases[] = {
      {"not JSON", Reply(200, "OK", "<html>"),
       "invalid character '<' looking for beginning of value"},
      {"created", Reply(201, "Created", R"({"logging_token":"x"})"), "Created"},
      {"refused", Reply(401, "Unauthorized", R"({"logging_token":"x"})"),
       "Unauthorized"},
      {"token of another kind", Reply(200, "OK", R"({"logging_token":7})"),
       "json: cannot unmarshal number into Go value of type string"},
      {"no token", Reply(200, "OK", R"({"other":"x"})"),
       "the answer holds no logging token"},
      {"empty token", Reply(200, "OK", R"({"logging_token":""})"),
       "the answer holds no logging token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, so the request count below starts at zero.
    TestServer server([&](const Received&) { return c.reply; });
    LoggingClient client{server.Url(""), "s", "t"};
    auto token = client.GetLoggingToken();
    ASSERT_FALSE(token.has_value());
    EXPECT_EQ(token.error().message(), c.why);
    // Exactly one request shows that a failure is not retried.
    EXPECT_EQ(server.Requests().size(), 1u);
  }
  // An endpoint without a scheme and one with a blank in the host both fail with no server
  // involved. The extra parentheses keep the commas inside the braces from splitting the macro's
  // arguments.
  EXPECT_FALSE((LoggingClient{"", "s", "t"}.GetLoggingToken()).has_value());
  EXPECT_FALSE((LoggingClient{"https://bad host", "s", "t"}.GetLoggingToken())
                   .has_value());
  // Failures are handed back to the caller; nothing may be printed on the way.
  EXPECT_EQ(out_.str(), "");
}

RangeTypeAccount sampleFilter() {
  RangeTypeAccount filter;
  // Parse returns an error object that is false on success, so EXPECT_FALSE means the date was
  // accepted.
  EXPECT_FALSE(filter.Start.Parse("2017-05-01"));
  filter.Type = "a&b";
  filter.AtAccountLevel = true;
  return filter;
}

TEST_F(Logging, EsDeletePostsTheFilterAndReturnsTheStatusList) {
  TestServer server([](const Received&) {
    return Reply(200, "OK",
                 R"({"LogStatus":[{"Alias":"a","Status":"done"}],"X":[]})");
  });
  // With a capital B the prefix is not removed: the expected request carries "Bearer keep"
  // unchanged, where "bearer secret" above became "secret".
  LoggingClient client{server.Url(""), "space-1", "Bearer keep"};
  auto list = client.EsDelete(sampleFilter());
  ASSERT_TRUE(list) << list.error().message();
  EXPECT_EQ(base::Marshal(*list).value(), R"([{"Alias":"a","Status":"done"}])");
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string body =
      R"({"Start":"2017-05-01","End":"0001-01-01","Type":"a\u0026b","AtAccountLevel":true})";
  EXPECT_EQ(server.Requests()[0].raw(),
            "POST /v1/logging/logs/discard HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.port()) +
                "\r\n"
                "User-Agent: logging-plugin/1.0.1\r\n"
                "Content-Length: " +
                std::to_string(body.size()) +
                "\r\n"
                "Content-Type: application/json\r\n"
                "X-Auth-Project-Id: space-1\r\n"
                "X-Auth-Token: Bearer keep\r\n"
                "Accept-Encoding: gzip\r\n"
                "\r\n" +
                body);
}

TEST_F(Logging, EsDeleteAnswers) {
  struct Case {
    const char* name;
    std::string reply;
    bool ok;
    const char* result;  // the list, or the error text
  };
  // Absent, null and empty lists all give "[]". The 201 reply fails despite its valid list, and
  // here the status text keeps its number, "201 Created", where the token call says only
  // "Created".
  const Case cases[] = {
      {"no LogStatus", Reply(200, "OK", R"({"Other":[]})"), true, "[]"},
      {"null LogStatus", Reply(200, "OK", R"({"LogStatus":null})"), true, "[]"},
      {"null answer", Reply(200, "OK", "null"), true, "[]"},
      {"empty list", Reply(200, "OK", R"({"LogStatus":[]})"), true, "[]"},
      {"no content", Reply(204, "No Content", ""), false, "204 No Content"},
      {"created", Reply(201, "Created", R"({"LogStatus":[{"a":1}]})"), false,
       "201 Created"},
      {"server error", Reply(500, "Internal Server Error", "boom"), false,
       "500 Internal Server Error"},
      {"not JSON", Reply(200, "OK", "<html>"), false,
       "invalid character '<' looking for beginning of value"},
      {"wrong shape", Reply(200, "OK", R"({"LogStatus":"done"})"), false,
       "json: cannot unmarshal string into Go value of type "
       "[]map[string]interface {}"},
      {"not an object", Reply(200, "OK", "[1]"), false,
       "json: cannot unmarshal array into Go value of type "
       "map[string][]map[string]interface {}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server([&](const Received&) { return c.reply; });
    LoggingClient client{server.Url(""), "s", "t"};
    // A default filter will do, since the reply does not depend on what is sent.
    auto list = client.EsDelete(RangeTypeAccount{});
    ASSERT_EQ(list.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(base::Marshal(*list).value(), c.result);
    } else {
      EXPECT_EQ(list.error().message(), c.result);
    }
  }
}

TEST_F(Logging, EsDeletePassesTransportErrorsUp) {
  // With an empty endpoint the bare path becomes the URL, which has no scheme, so the call fails
  // before any status exists. The text must arrive as the transport wrote it, method and URL
  // included.
  auto list = LoggingClient{"", "s", "t"}.EsDelete(RangeTypeAccount{});
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message(),
            "Post \"/v1/logging/logs/discard\": unsupported protocol scheme "
            "\"\"");
}

}  // namespace
}  // namespace service::client
