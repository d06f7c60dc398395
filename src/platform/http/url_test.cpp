#include "platform/http/url.hpp"

#include <gtest/gtest.h>

namespace http {
namespace {

TEST(Url, CheckRefusesControlBytesAndBrokenEscapes) {
  struct Case {
    std::string url;
    const char* want;  // empty for no error
  };
  const Case cases[] = {
      {"https://h/v1/logging/logs", ""},
      {"/v1/logging/logs", ""},
      {"https://h/a%20b?q=%zz", ""},  // the query goes out as written
      {"https://h/a b", ""},
      {"https://h/a\nb",
       "parse \"https://h/a\\nb\": invalid control character in URL"},
      {std::string("https://h/\0", 11),
       "parse \"https://h/\\x00\": invalid control character in URL"},
      {"https://h/a%zz",
       "parse \"https://h/a%zz\": invalid URL escape \"%zz\""},
      {"https://h/a%4", "parse \"https://h/a%4\": invalid URL escape \"%4\""},
      {"https://h/a#frag%",
       "parse \"https://h/a#frag%\": invalid URL escape \"%\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(CheckUrl(c.url).message(), c.want);
  }
}

TEST(Url, ResolvesHostPortAndRequestTarget) {
  struct Case {
    const char* url;
    const char* host_header;
    const char* host_port;
    const char* request_uri;
  };
  const Case cases[] = {
      {"https://logging.example.com/v1/logging/logs", "logging.example.com",
       "logging.example.com:443", "/v1/logging/logs"},
      {"HTTPS://logging.example.com", "logging.example.com",
       "logging.example.com:443", "/"},
      {"https://h:443/x", "h", "h:443", "/x"},
      {"https://h:8443/x", "h:8443", "h:8443", "/x"},
      {"http://h/x", "h", "h:80", "/x"},
      {"http://127.0.0.1:9/x?y=1", "127.0.0.1:9", "127.0.0.1:9", "/x?y=1"},
      {"http://[::1]:9/x", "[::1]:9", "[::1]:9", "/x"},
      // Nothing is normalised: double slashes and dot segments go as written.
      {"https://h//v1/./a/../b", "h", "h:443", "//v1/./a/../b"},
      {"https://h/x?", "h", "h:443", "/x?"},
      {"https://h?q=1", "h", "h:443", "/?q=1"},
      {"https://h/a b/\"c\"?d e", "h", "h:443", "/a%20b/%22c%22?d%20e"},
      {"https://h/%41%2f#fragment", "h", "h:443", "/%41%2f"},
      {"https://h/caf\xc3\xa9", "h", "h:443", "/caf%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto target = ResolveTarget(c.url);
    ASSERT_TRUE(target) << target.error().message();
    EXPECT_EQ(target->host_header, c.host_header);
    EXPECT_EQ(target->host_port, c.host_port);
    EXPECT_EQ(target->request_uri, c.request_uri);
  }
}

TEST(Url, RefusesWhatCannotBeSent) {
  struct Case {
    const char* url;
    const char* want;
  };
  const Case cases[] = {
      {"/v1/logging/logs", "unsupported protocol scheme \"\""},
      {"logging.example.com/v1", "unsupported protocol scheme \"\""},
      {"", "unsupported protocol scheme \"\""},
      {"ftp://h/x", "unsupported protocol scheme \"ftp\""},
      {"file:///etc/passwd", "unsupported protocol scheme \"file\""},
      {"https:///x", "no Host in request URL"},
      {"https:x", "no Host in request URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto target = ResolveTarget(c.url);
    ASSERT_FALSE(target);
    EXPECT_EQ(target.error().message(), c.want);
  }
  auto bad_host = ResolveTarget("https://exa mple.com/x");
  ASSERT_FALSE(bad_host);
  EXPECT_EQ(bad_host.error().message().rfind("invalid URL: ", 0), 0u);
}

}  // namespace
}  // namespace http
