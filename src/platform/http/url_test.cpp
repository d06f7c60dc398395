#include "platform/http/url.hpp"

#include <curl/curl.h>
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
  auto bad_port = ResolveTarget("https://h:99999/x");
  ASSERT_FALSE(bad_port);
  EXPECT_EQ(bad_port.error().message(), "invalid URL: bad port number");
}

TEST(Url, ErrorTextsAreOursWhateverTheLibrarysRelease) {
  struct Case {
    int code;
    const char* want;
  };
  const Case cases[] = {
      {CURLUE_MALFORMED_INPUT, "malformed URL"},
      {CURLUE_BAD_PORT_NUMBER, "bad port number"},
      {CURLUE_BAD_HOSTNAME, "bad host name"},
      {CURLUE_NO_HOST, "no host"},
      {CURLUE_BAD_IPV6, "bad IPv6 address"},
      {CURLUE_LACKS_IDN, "international host names are not supported"},
      // A code of a release newer than the header.
      {99, "URL error 99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(UrlErrorText(c.code), c.want);
  }
}

TEST(Url, EscapePathSegmentKeepsTheTextInOneSegment) {
  struct Case {
    std::string segment;
    const char* want;
  };
  const Case cases[] = {
      {"", ""},
      {"3f2a-9b.log_v~1", "3f2a-9b.log_v~1"},
      {"a/b", "a%2Fb"},
      {"/", "%2F"},
      {"id?x=1", "id%3Fx%3D1"},
      {"100%", "100%25"},
      {"%2F", "%252F"},
      {"a b", "a%20b"},
      {"a+b", "a%2Bb"},
      {"x#y", "x%23y"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      // Only a whole dot segment is special; other dots stay.
      {"...", "..."},
      {"../x", "..%2Fx"},
      {"a;b,c:d@e&f=g$h'i(j)k*l!m",
       "a%3Bb%2Cc%3Ad%40e%26f%3Dg%24h%27i%28j%29k%2Al%21m"},
      {"caf\xc3\xa9", "caf%C3%A9"},
      {"\xe6\x97\xa5", "%E6%97%A5"},
      {std::string("a\0b\n\x7f", 5), "a%00b%0A%7F"},
      {"\"<>\\^`{|}[]", "%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.segment);
    EXPECT_EQ(EscapePathSegment(c.segment), c.want);
  }
}

// The escapes survive the request checks and the request line unchanged:
// neither refuses them nor escapes their percent signs a second time.
TEST(Url, EscapedSegmentGoesOutAsWritten) {
  struct Case {
    const char* id;
    const char* request_uri;
  };
  const Case cases[] = {
      {"a/../../b?c=d#e", "/s/a%2F..%2F..%2Fb%3Fc%3Dd%23e"},
      {"..", "/s/%2E%2E"},
      {"%2e%2e", "/s/%252e%252e"},
      {"caf\xc3\xa9 1", "/s/caf%C3%A9%201"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string url = "https://h/s/" + EscapePathSegment(c.id);
    EXPECT_EQ(CheckUrl(url).message(), "");
    auto target = ResolveTarget(url);
    ASSERT_TRUE(target) << target.error().message();
    EXPECT_EQ(target->request_uri, c.request_uri);
  }
}

}  // namespace
}  // namespace http
