#include "platform/http/text_body.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/http/header.hpp"
#include "platform/http/test_server.hpp"

namespace http {
namespace {

Response reply(const std::string& encoding, std::string body) {
  Response response;
  response.status_code = 404;
  if (!encoding.empty()) {
    SetHeader(response.headers, "Content-Encoding", encoding);
  }
  response.body = std::make_unique<base::StringReader>(std::move(body));
  return response;
}

TEST(ReadText, DecodesGzipBodiesOnly) {
  const std::string message = "no such session";
  const std::string compressed = testing::Gzip(message);
  struct Case {
    const char* encoding;
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      {"", message, message},
      {"gzip", compressed, message},
      {"GZip", compressed, message},
      {" gzip ", compressed, message},
      {"gzip", "", ""},
      // Not ours to decode: shown as it came.
      {"br", compressed, compressed},
      {"gzip, br", compressed, compressed},
      {"identity", message, message},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    Response response = reply(c.encoding, c.body);
    auto text = ReadText(response);
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, c.want);
  }
}

TEST(ReadText, RefusesDamagedAndOversizedBodies) {
  const std::string big(4096, 'x');
  struct Case {
    const char* name;
    const char* encoding;
    std::string body;
    std::size_t limit;
    std::string error;
  };
  const Case cases[] = {
      {"not gzip at all", "gzip", "no such session", 1024,
       "gzip: incorrect header check"},
      {"inflates past the limit", "gzip", testing::Gzip(big), 1024,
       base::TooLarge(1024).message()},
      {"plain, past the limit", "", big, 1024, base::TooLarge(1024).message()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = reply(c.encoding, c.body);
    auto text = ReadText(response, c.limit);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(), c.error);
  }
}

}  // namespace
}  // namespace http
