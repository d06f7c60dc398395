#pragma once
// Which proxy, if any, carries a request. The decision is made here rather
// than by libcurl, so the environment reads as Go programs read it:
// HTTPS_PROXY (else https_proxy) for https targets, HTTP_PROXY (else
// http_proxy) for http targets, NO_PROXY (else no_proxy) for the exceptions,
// and ALL_PROXY not at all. Loopback targets never go through a proxy. No
// text made here carries a proxy's password, and the transport is handed the
// proxy's address without its user information, so libcurl's own messages
// cannot carry it either.

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace http {

// One proxy variable as found: its name, for messages, and its value.
struct ProxyVariable {
  std::string name;
  std::string value;  // empty when unset
};

struct ProxyEnvironment {
  ProxyVariable http_proxy;
  ProxyVariable https_proxy;
  ProxyVariable no_proxy;
};

// The proxy variables of the process: of each pair the upper-case one when
// it is set and not empty, else the lower-case one.
ProxyEnvironment ProxyEnvironmentOfProcess();

struct Proxy {
  // "scheme://host:port" for the transport, the port always written and no
  // user information; empty for a direct connection.
  std::string address;
  // The user information of the proxy value, decoded; sent to the proxy
  // only, never to the target.
  bool has_credentials = false;
  std::string username;
  std::string password;
};

// The proxy for a request to `scheme` ("http" or "https") at `host_port`
// ("host:port", "[v6]:port"). A value without a scheme is taken as http://;
// the schemes are http, https and socks5 (the proxy resolves names; also
// written socks5h), the default ports 80, 443 and 1080. Fails when the value
// that would be used cannot be, with a text naming the variable and the
// value with its password redacted.
[[nodiscard]] base::Result<Proxy> ChooseProxy(
    const ProxyEnvironment& environment, std::string_view scheme,
    std::string_view host_port);

// True for "localhost" and names under ".localhost" (lower case), which
// are the loopback interface's and never the DNS's.
bool IsLocalhostName(std::string_view host);

// True when a request to `host_port` goes direct whatever the proxy: its
// host is loopback ("localhost", a name under ".localhost", 127.0.0.0/8 or
// ::1), or an entry of the NO_PROXY list `no_proxy` matches. Entries are
// separated by commas, blanks around them ignored, letter case ignored: "*"
// (everything), an IPv4 or IPv6 CIDR range, an IP address, a host name
// (itself and every name under it), ".domain" or "*.domain" (names under
// it), each of the last three optionally with ":port" (that port only).
bool BypassesProxy(std::string_view no_proxy, std::string_view host_port);

// `value` with the password of its user information replaced by "xxxxx", as
// Go redacts URLs; everything else as it was.
std::string RedactProxy(std::string_view value);

}  // namespace http
