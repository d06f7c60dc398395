#include "platform/http/proxy.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace http {
namespace {

TEST(BypassesProxy, MatchesNoProxyEntriesAsGoDoes) {
  struct Case {
    const char* no_proxy;
    const char* host_port;
    bool direct;
  };
  const Case cases[] = {
      // Loopback, whatever the list says.
      {"", "localhost:443", true},
      {"", "LOCALHOST:443", true},
      {"", "logging.localhost:8443", true},
      {"", "127.0.0.1:443", true},
      {"", "127.9.8.7:443", true},
      {"", "[::1]:443", true},
      {"", "[::ffff:127.0.0.1]:443", true},
      {"", "notlocalhost:443", false},
      {"", "localhost.example:443", false},
      {"", "[::2]:443", false},
      {"", "10.0.0.1:443", false},
      // Everything.
      {"*", "svc.example:443", true},
      {"a.example, * ,b.example", "10.0.0.1:443", true},
      // A name: itself and what is under it, nothing that only ends alike.
      {"svc.example", "svc.example:443", true},
      {"svc.example", "api.svc.example:443", true},
      {"svc.example", "SVC.Example:443", true},
      {"SVC.EXAMPLE", "svc.example:443", true},
      {"svc.example", "othersvc.example:443", false},
      {"svc.example", "svc.example.org:443", false},
      // A leading dot or "*.": only what is under it.
      {".svc.example", "api.svc.example:443", true},
      {".svc.example", "svc.example:443", false},
      {"*.svc.example", "api.svc.example:443", true},
      {"*.svc.example", "svc.example:443", false},
      // With a port: that port only.
      {"svc.example:8443", "svc.example:8443", true},
      {"svc.example:8443", "api.svc.example:8443", true},
      {"svc.example:8443", "svc.example:443", false},
      {".svc.example:8443", "api.svc.example:8443", true},
      {"10.1.2.3:8443", "10.1.2.3:8443", true},
      {"10.1.2.3:8443", "10.1.2.3:443", false},
      {"[fd20::5]:8443", "[fd20::5]:8443", true},
      {"[fd20::5]:8443", "[fd20::5]:443", false},
      // Addresses, in either spelling of IPv4.
      {"10.1.2.3", "10.1.2.3:443", true},
      {"10.1.2.3", "10.1.2.4:443", false},
      {"::ffff:10.1.2.3", "10.1.2.3:443", true},
      {"10.1.2.3", "[::ffff:10.1.2.3]:443", true},
      {"fd20::5", "[fd20::5]:443", true},
      {"FD20::5", "[fd20:0::5]:443", true},
      {"fd20::5", "[fd20::6]:443", false},
      // Ranges, each of its own family.
      {"10.0.0.0/8", "10.200.1.2:443", true},
      {"10.0.0.0/8", "11.0.0.1:443", false},
      {"192.168.1.77/24", "192.168.1.1:443", true},
      {"0.0.0.0/0", "203.0.113.9:443", true},
      {"0.0.0.0/0", "[fd20::5]:443", false},
      {"fd20::/64", "[fd20::5]:443", true},
      {"fd20::/64", "[fd20:0:0:1::5]:443", false},
      {"::/0", "[2001:db8::1]:443", true},
      {"::/0", "10.0.0.1:443", false},
      {"::ffff:10.0.0.0/104", "10.9.9.9:443", true},
      // A range is no name: it does not match names.
      {"10.0.0.0/8", "svc.example:443", false},
      // Name entries are compared with addresses as text, as Go does.
      {"2.3.4", "1.2.3.4:443", true},
      // Malformed entries are skipped; the rest still count.
      {"10.0.0.0/33,svc.example", "svc.example:443", true},
      {"10.0.0.0/33", "10.0.0.1:443", false},
      {":8443", "svc.example:8443", false},
      {", ,", "svc.example:443", false},
      {"[fd20::5]", "[fd20::5]:443", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.no_proxy) + " / " + c.host_port);
    EXPECT_EQ(BypassesProxy(c.no_proxy, c.host_port), c.direct);
  }
}

ProxyEnvironment environment(const char* https_proxy,
                             const char* http_proxy = "",
                             const char* no_proxy = "") {
  return ProxyEnvironment{{"HTTP_PROXY", http_proxy},
                          {"HTTPS_PROXY", https_proxy},
                          {"NO_PROXY", no_proxy}};
}

TEST(ChooseProxy, ReadsTheProxyValueForTheTransport) {
  struct Case {
    const char* value;
    const char* address;
    bool credentials;
    const char* username;
    const char* password;
  };
  const Case cases[] = {
      {"http://proxy.example:3128", "http://proxy.example:3128", false, "", ""},
      {"proxy.example:3128", "http://proxy.example:3128", false, "", ""},
      {"proxy.example", "http://proxy.example:80", false, "", ""},
      {"HTTP://Proxy.Example", "http://Proxy.Example:80", false, "", ""},
      {"https://proxy.example", "https://proxy.example:443", false, "", ""},
      {"socks5://proxy.example", "socks5h://proxy.example:1080", false, "", ""},
      {"socks5h://proxy.example:9050", "socks5h://proxy.example:9050", false,
       "", ""},
      {"http://proxy.example:3128/ignored/path?q", "http://proxy.example:3128",
       false, "", ""},
      {"http://[fd20::1]:3128", "http://[fd20::1]:3128", false, "", ""},
      {"http://[fd20::1]", "http://[fd20::1]:80", false, "", ""},
      {"http://10.0.0.9:", "http://10.0.0.9:80", false, "", ""},
      {"http://alice:s3cr3t@proxy.example:3128", "http://proxy.example:3128",
       true, "alice", "s3cr3t"},
      {"alice:s3cr3t@proxy.example:3128", "http://proxy.example:3128", true,
       "alice", "s3cr3t"},
      {"http://alice@proxy.example", "http://proxy.example:80", true, "alice",
       ""},
      {"http://al%40ice:p%3Ass@w:rd@proxy.example", "http://proxy.example:80",
       true, "al@ice", "p:ss@w:rd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto proxy = ChooseProxy(environment(c.value), "https", "svc.example:443");
    ASSERT_TRUE(proxy) << proxy.error().message();
    EXPECT_EQ(proxy->address, c.address);
    EXPECT_EQ(proxy->has_credentials, c.credentials);
    EXPECT_EQ(proxy->username, c.username);
    EXPECT_EQ(proxy->password, c.password);
  }
}

TEST(ChooseProxy, RefusesUnusableValuesWithoutShowingThePassword) {
  struct Case {
    const char* value;
    const char* error;
  };
  const Case cases[] = {
      {"http://alice:s3cr3t@127.0.0.1:99999",
       R"(invalid proxy address "http://alice:xxxxx@127.0.0.1:99999" in )"
       R"(HTTPS_PROXY: port out of range)"},
      {"ftp://alice:s3cr3t@proxy.example:21",
       R"(invalid proxy address "ftp://alice:xxxxx@proxy.example:21" in )"
       R"(HTTPS_PROXY: unsupported scheme "ftp")"},
      {"http://alice:s3cr3t@[fd20::1:3128",
       R"(invalid proxy address "http://alice:xxxxx@[fd20::1:3128" in )"
       R"(HTTPS_PROXY: missing ']' in host)"},
      {"http://alice:s3cr3t@[fd20::zz]:3128",
       R"(invalid proxy address "http://alice:xxxxx@[fd20::zz]:3128" in )"
       R"(HTTPS_PROXY: invalid IPv6 address in host)"},
      {"http://alice:s3cr3t@fd20::1:3128",
       R"(invalid proxy address "http://alice:xxxxx@fd20::1:3128" in )"
       R"(HTTPS_PROXY: IPv6 address in host without brackets)"},
      // A password with a "/" ends the address early; no piece of it is
      // quoted in the reason.
      {"http://alice:s3/cr3t@proxy.example:3128",
       R"(invalid proxy address "http://alice:xxxxx@proxy.example:3128" in )"
       R"(HTTPS_PROXY: invalid port after host)"},
      {"http://alice:s3cr%zz@proxy.example",
       R"(invalid proxy address "http://alice:xxxxx@proxy.example" in )"
       R"(HTTPS_PROXY: invalid escape in user information)"},
      {"http://alice:s3 cr3t@proxy.example",
       R"(invalid proxy address "http://alice:xxxxx@proxy.example" in )"
       R"(HTTPS_PROXY: invalid character in user information)"},
      {"http://alice:s3cr3t@:3128",
       R"(invalid proxy address "http://alice:xxxxx@:3128" in HTTPS_PROXY: )"
       R"(missing host)"},
      {"http://proxy.example:0",
       R"(invalid proxy address "http://proxy.example:0" in HTTPS_PROXY: )"
       R"(port out of range)"},
      {"http://proxy.example:31x8",
       R"(invalid proxy address "http://proxy.example:31x8" in HTTPS_PROXY: )"
       R"(invalid port after host)"},
      {"http://proxy example",
       R"(invalid proxy address "http://proxy example" in HTTPS_PROXY: )"
       R"(invalid character in host name)"},
      {"http://proxy.example\n",
       R"(invalid proxy address "http://proxy.example\n" in HTTPS_PROXY: )"
       R"(invalid control character)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto proxy = ChooseProxy(environment(c.value), "https", "svc.example:443");
    ASSERT_FALSE(proxy);
    EXPECT_EQ(proxy.error().message(), c.error);
  }
}

TEST(ChooseProxy, UsesTheVariableOfTheSchemeUnlessTheTargetIsExempt) {
  struct Case {
    const char* scheme;
    const char* host_port;
    const char* address;
  };
  const ProxyEnvironment env =
      environment("https-proxy.example:1", "http-proxy.example:2",
                  "direct.example,10.0.0.0/8");
  const Case cases[] = {
      {"https", "svc.example:443", "http://https-proxy.example:1"},
      {"http", "svc.example:80", "http://http-proxy.example:2"},
      {"https", "direct.example:443", ""},
      {"https", "10.1.1.1:443", ""},
      {"https", "127.0.0.1:443", ""},
      {"ftp", "svc.example:21", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + "://" + c.host_port);
    auto proxy = ChooseProxy(env, c.scheme, c.host_port);
    ASSERT_TRUE(proxy) << proxy.error().message();
    EXPECT_EQ(proxy->address, c.address);
  }
  // An unusable value matters only to the requests it would carry.
  const ProxyEnvironment broken =
      environment("ftp://proxy.example", "", "direct.example");
  EXPECT_TRUE(ChooseProxy(broken, "https", "direct.example:443"));
  EXPECT_TRUE(ChooseProxy(broken, "http", "svc.example:80"));
  EXPECT_FALSE(ChooseProxy(broken, "https", "svc.example:443"));
}

// Restores the variables it was given when it goes.
class ScopedVariables {
 public:
  explicit ScopedVariables(std::vector<std::string> names)
      : names_(std::move(names)) {
    for (const std::string& name : names_) {
      const char* value = std::getenv(name.c_str());
      saved_.push_back(value != nullptr ? std::optional<std::string>(value)
                                        : std::nullopt);
      ::unsetenv(name.c_str());
    }
  }
  ~ScopedVariables() {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (const std::optional<std::string>& saved = saved_[i]) {
        ::setenv(names_[i].c_str(), saved->c_str(), 1);
      } else {
        ::unsetenv(names_[i].c_str());
      }
    }
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> saved_;
};

TEST(ProxyEnvironmentOfProcess, PrefersUpperCaseAndIgnoresAllProxy) {
  ScopedVariables scope({"HTTP_PROXY", "http_proxy", "HTTPS_PROXY",
                         "https_proxy", "NO_PROXY", "no_proxy", "ALL_PROXY",
                         "all_proxy"});
  ::setenv("HTTPS_PROXY", "upper:1", 1);
  ::setenv("https_proxy", "lower:1", 1);
  ::setenv("HTTP_PROXY", "", 1);
  ::setenv("http_proxy", "lower:2", 1);
  ::setenv("no_proxy", "lower.example", 1);
  ::setenv("ALL_PROXY", "all:3", 1);
  ::setenv("all_proxy", "all:4", 1);
  const ProxyEnvironment env = ProxyEnvironmentOfProcess();
  EXPECT_EQ(env.https_proxy.name, "HTTPS_PROXY");
  EXPECT_EQ(env.https_proxy.value, "upper:1");
  EXPECT_EQ(env.http_proxy.name, "http_proxy");
  EXPECT_EQ(env.http_proxy.value, "lower:2");
  EXPECT_EQ(env.no_proxy.name, "no_proxy");
  EXPECT_EQ(env.no_proxy.value, "lower.example");

  ::unsetenv("HTTPS_PROXY");
  ::unsetenv("https_proxy");
  ::unsetenv("http_proxy");
  auto proxy =
      ChooseProxy(ProxyEnvironmentOfProcess(), "https", "svc.example:443");
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->address, "");
}

TEST(RedactProxy, ReplacesThePasswordOnly) {
  struct Case {
    const char* value;
    const char* shown;
  };
  const Case cases[] = {
      {"http://alice:s3cr3t@proxy:3128", "http://alice:xxxxx@proxy:3128"},
      {"alice:s3cr3t@proxy:3128", "alice:xxxxx@proxy:3128"},
      {"http://alice@proxy:3128", "http://alice@proxy:3128"},
      {"http://proxy:3128", "http://proxy:3128"},
      {"http://alice:s3/cr@3t@proxy:3128/x", "http://alice:xxxxx@proxy:3128/x"},
      {"http://alice:@proxy", "http://alice:xxxxx@proxy"},
      {"socks5://a:b@[fd20::1]:1080", "socks5://a:xxxxx@[fd20::1]:1080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RedactProxy(c.value), c.shown);
  }
}

}  // namespace
}  // namespace http
