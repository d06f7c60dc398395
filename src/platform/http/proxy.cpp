/*
 * Decides whether a request goes through a proxy, and through which one, from the proxy variables
 * of the environment. ChooseProxy picks the variable by the request's scheme, lets BypassesProxy
 * test the target against the loopback rules and the NO_PROXY list, and only then parses the
 * proxy's address. Addresses are compared in a common 16-byte form, so IPv4 and IPv4-mapped
 * spellings agree. The result is a normalised address with any credentials kept apart from it, and
 * an empty Proxy means a direct connection. Error texts show the configured value only after
 * RedactProxy.
 */
#include "platform/http/proxy.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/base/ascii.hpp"
#include "platform/base/format.hpp"

namespace http {
namespace {

// An IP address in its 16-byte form; IPv4 addresses as IPv4-mapped IPv6
// ones, so that both spellings of one address compare equal, as in Go.
using Address = std::array<std::uint8_t, 16>;

constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0,    0,
                                            0, 0, 0, 0, 0xff, 0xff};

bool isMapped(const Address& address) {
  return std::memcmp(address.data(), kMappedPrefix, sizeof kMappedPrefix) == 0;
}

std::optional<Address> parseAddress(std::string_view text) {
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string copy(text);
  Address address{};
  std::uint8_t v4[4];
  if (inet_pton(AF_INET, copy.c_str(), v4) == 1) {
    std::memcpy(address.data(), kMappedPrefix, sizeof kMappedPrefix);
    std::memcpy(address.data() + 12, v4, sizeof v4);
    return address;
  }
  if (inet_pton(AF_INET6, copy.c_str(), address.data()) == 1) {
    return address;
  }
  return std::nullopt;
}

bool isLoopback(const Address& address) {
  if (isMapped(address)) {
    return address[12] == 127;
  }
  static constexpr Address kLoopback6 = {0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 1};
  return address == kLoopback6;
}

struct HostPort {
  std::string_view host;
  std::string_view port;
};

// Go's net.SplitHostPort: the port after the last colon, a host with colons
// only in brackets.
std::optional<HostPort> splitHostPort(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view host;
  std::size_t no_open_from = 0;
  std::size_t no_close_from = 0;
  // `text` holds at least the colon found above, so front() is valid.
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    // The port's colon must follow the bracket directly. In "[::1]:443" the bracket is at 4 and
    // the colon at 5; in "[::1]" the last colon lies inside the brackets, so the text is refused
    // for having no port.
    if (close == std::string_view::npos || close + 1 != colon) {
      return std::nullopt;
    }
    host = text.substr(1, close - 1);
    no_open_from = 1;
    no_close_from = close + 1;
  } else {
    host = text.substr(0, colon);
    if (host.find(':') != std::string_view::npos) {
      return std::nullopt;
    }
  }
  // The searches start behind the brackets already used, so any further bracket is refused.
  if (text.find('[', no_open_from) != std::string_view::npos ||
      text.find(']', no_close_from) != std::string_view::npos) {
    return std::nullopt;
  }
  return HostPort{host, text.substr(colon + 1)};
}

// A CIDR range as Go's net.ParseCIDR reads it. The range matches addresses
// of its own family only: IPv4 when its network is IPv4 (in either
// spelling), IPv6 otherwise.
struct Range {
  Address network{};
  int bits = 0;  // of the 16-byte form
};

std::optional<Range> parseRange(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view address_text = text.substr(0, slash);
  const std::string_view bits_text = text.substr(slash + 1);
  auto address = parseAddress(address_text);
  if (!address || bits_text.empty()) {
    return std::nullopt;
  }
  int bits = 0;
  for (char c : bits_text) {
    // Testing `bits` before it grows keeps a long run of digits from overflowing: it is at most
    // 128 here, so the next value is at most 1289. The real limit is applied after the loop.
    if (c < '0' || c > '9' || bits > 128) {
      return std::nullopt;
    }
    bits = bits * 10 + (c - '0');
  }
  const bool v4_syntax = address_text.find(':') == std::string_view::npos;
  if (bits > (v4_syntax ? 32 : 128)) {
    return std::nullopt;
  }
  Range range;
  range.bits = v4_syntax ? bits + 96 : bits;
  for (int i = 0; i < 16; ++i) {
    // `kept` is how many leading bits of byte i belong to the network. For an IPv4 /12 there are
    // 108 bits, so byte 13 keeps 108 - 104 = 4, and 0xff00 >> 4 cut to one byte is 0xf0; earlier
    // bytes give 0xff and later ones 0.
    const int kept = std::min(8, std::max(0, range.bits - 8 * i));
    const auto mask = static_cast<std::uint8_t>(0xff00 >> kept);
    range.network[i] = (*address)[i] & mask;
  }
  return range;
}

bool contains(const Range& range, const Address& address) {
  // Without this test "::/0", which compares no bits at all, would take in the IPv4 addresses too.
  if (isMapped(range.network) != isMapped(address)) {
    return false;
  }
  for (int i = 0; i < 16; ++i) {
    const int kept = std::min(8, std::max(0, range.bits - 8 * i));
    const auto mask = static_cast<std::uint8_t>(0xff00 >> kept);
    if ((address[i] & mask) != range.network[i]) {
      return false;
    }
  }
  return true;
}

// True when the entry `entry` (already trimmed and lower-cased) of a
// NO_PROXY list sends `host` (lower-cased) at `port` direct; `ip` is the
// host's address when it is one.
bool entryMatches(std::string_view entry, std::string_view host,
                  std::string_view port, const std::optional<Address>& ip) {
  // A range decides alone: it takes no port, and it never matches a host given by name.
  if (auto range = parseRange(entry)) {
    return ip && contains(*range, *ip);
  }
  std::string_view entry_host = entry;
  std::string_view entry_port;
  // A bare IPv6 address cannot be split because its colons are not in brackets, so it stays whole
  // as the host and has no port.
  if (auto split = splitHostPort(entry)) {
    if (split->host.empty()) {
      return false;
    }
    entry_host = split->host;
    entry_port = split->port;
  }
  // An entry without a port covers all ports. Ports are compared as text, so "080" does not match
  // "80".
  const bool port_matches = entry_port.empty() || entry_port == port;
  if (auto entry_ip = parseAddress(entry_host)) {
    return ip && *entry_ip == *ip && port_matches;
  }
  if (entry_host.empty()) {
    return false;
  }
  // "*.example.com" and ".example.com" name what is under example.com;
  // "example.com" names example.com too.
  if (entry_host.substr(0, 2) == "*.") {
    // Drops only the star; the dot that stays excludes the domain itself.
    entry_host.remove_prefix(1);
  }
  // The suffix always starts with a dot, so the entry "example.com" covers "api.example.com" but
  // not "myexample.com". The entry itself is also compared whole, unless it began with a dot.
  const bool whole_host = entry_host.front() != '.';
  const std::string suffix =
      whole_host ? "." + std::string(entry_host) : std::string(entry_host);
  const bool under = host.size() >= suffix.size() &&
                     host.substr(host.size() - suffix.size()) == suffix;
  return (under || (whole_host && host == entry_host)) && port_matches;
}

bool isSchemeText(std::string_view text) {
  if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') ||
                        (text[0] >= 'A' && text[0] <= 'Z'))) {
    return false;
  }
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) {
      return false;
    }
  }
  return true;
}

// Where the part after "scheme://" starts, 0 without a scheme.
std::size_t afterScheme(std::string_view value) {
  // With a scheme the result is at least 4, one letter plus the separator, so 0 can stand for
  // none.
  const std::size_t separator = value.find("://");
  if (separator != std::string_view::npos &&
      isSchemeText(value.substr(0, separator))) {
    return separator + 3;
  }
  return 0;
}

// "@" is allowed because the last one ends the user information, which leaves earlier ones inside
// it. "%" passes here and is checked by unescape.
bool isUserinfoChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') ||
         std::string_view("-._:~!$&'()*+,;=%@").find(c) !=
             std::string_view::npos;
}

std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be present: "%41" gives 4 * 16 + 1 = 65, the letter A, while "%4" is
    // refused.
    if (i + 2 >= text.size() || base::HexDigitValue(text[i + 1]) < 0 ||
        base::HexDigitValue(text[i + 2]) < 0) {
      return std::nullopt;
    }
    out += static_cast<char>(base::HexDigitValue(text[i + 1]) * 16 +
                             base::HexDigitValue(text[i + 2]));
    i += 2;
  }
  return out;
}

bool isHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
         c == '~' || static_cast<unsigned char>(c) >= 0x80;
}

// The proxy named by `value`. The reasons never quote parts of the value:
// a password with a character that ends the user information early would
// otherwise show up in them.
base::Result<Proxy> parseProxy(std::string_view value) {
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return base::Fail("invalid control character");
    }
  }
  // A value without a scheme, such as "proxy:3128", is read as an http proxy.
  std::string scheme = "http";
  std::string_view rest = value;
  if (const std::size_t start = afterScheme(value); start != 0) {
    // The 3 takes "://" off again, leaving the scheme alone.
    scheme = base::AsciiLowered(value.substr(0, start - 3));
    rest.remove_prefix(start);
  }
  std::string transport_scheme;
  std::string default_port;
  if (scheme == "http" || scheme == "https") {
    transport_scheme = scheme;
    default_port = scheme == "http" ? "80" : "443";
  } else if (scheme == "socks5" || scheme == "socks5h") {
    // Go hands the host name to a SOCKS5 proxy, never resolving it itself.
    transport_scheme = "socks5h";
    default_port = "1080";
  } else {
    return base::Fail("unsupported scheme " + base::Quote(scheme));
  }
  // The path, query and fragment are ignored. With "user:pa/ss@host" the cut falls inside the
  // password, so "user" is read as the host and "pa" as its port; this is how pieces of a password
  // can reach the checks below.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  Proxy proxy;
  if (const std::size_t at = authority.rfind('@');
      at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    for (char c : userinfo) {
      if (!isUserinfoChar(c)) {
        return base::Fail("invalid character in user information");
      }
    }
    // Splits at the first colon and before unescaping, so a password may hold further colons and a
    // "%3A" stays part of the user name. Without a colon the password is empty.
    const std::size_t colon = userinfo.find(':');
    auto username = unescape(userinfo.substr(0, colon));
    auto password =
        unescape(colon == std::string_view::npos ? std::string_view()
                                                 : userinfo.substr(colon + 1));
    if (!username || !password) {
      return base::Fail("invalid escape in user information");
    }
    proxy.has_credentials = true;
    proxy.username = std::move(*username);
    proxy.password = std::move(*password);
  }
  std::string host;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.rfind(']');
    if (close == std::string_view::npos) {
      return base::Fail("missing ']' in host");
    }
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      return base::Fail("invalid port after host");
    }
    port = after.empty() ? after : after.substr(1);
    const std::string_view literal = authority.substr(1, close - 1);
    in6_addr ignored{};
    if (inet_pton(AF_INET6, std::string(literal).c_str(), &ignored) != 1) {
      return base::Fail("invalid IPv6 address in host");
    }
    host = "[" + std::string(literal) + "]";
  } else {
    const std::size_t colon = authority.rfind(':');
    host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
    }
    for (char c : host) {
      // A colon left in the host means an IPv6 address without brackets, since only the part after
      // the last colon was taken as the port.
      if (!isHostChar(c)) {
        return base::Fail(c == ':' ? "IPv6 address in host without brackets"
                                   : "invalid character in host name");
      }
    }
  }
  if (host.empty()) {
    return base::Fail("missing host");
  }
  // Covers both a missing port and a bare colon at the end. `port` then views `default_port`,
  // which lives until the function returns.
  if (port.empty()) {
    port = default_port;
  }
  // from_chars alone would accept a minus sign, and would stop at a letter without reporting an
  // error.
  if (port.find_first_not_of("0123456789") != std::string_view::npos) {
    return base::Fail("invalid port after host");
  }
  int number = 0;
  // Five digits always fit an int, which leaves only the range to check. Leading zeros within them
  // vanish in the address: "00080" is written as 80.
  if (port.size() > 5 ||
      std::from_chars(port.data(), port.data() + port.size(), number).ec !=
          std::errc() ||
      number < 1 || number > 65535) {
    return base::Fail("port out of range");
  }
  proxy.address =
      transport_scheme + "://" + host + ":" + std::to_string(number);
  return proxy;
}

ProxyVariable read(const char* upper, const char* lower_case) {
  for (const char* name : {upper, lower_case}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so the lower-case name still gets its turn. If neither
    // has a value, the upper-case name is returned with an empty one.
    if (value != nullptr && *value != '\0') {
      return ProxyVariable{name, value};
    }
  }
  return ProxyVariable{upper, ""};
}

}  // namespace

ProxyEnvironment ProxyEnvironmentOfProcess() {
  return ProxyEnvironment{read("HTTP_PROXY", "http_proxy"),
                          read("HTTPS_PROXY", "https_proxy"),
                          read("NO_PROXY", "no_proxy")};
}

base::Result<Proxy> ChooseProxy(const ProxyEnvironment& environment,
                                std::string_view scheme,
                                std::string_view host_port) {
  const ProxyVariable* chosen = nullptr;
  if (scheme == "https") {
    chosen = &environment.https_proxy;
  } else if (scheme == "http") {
    chosen = &environment.http_proxy;
  }
  // The bypass test comes before parsing, so a malformed proxy value fails only the requests that
  // would use it.
  if (chosen == nullptr || chosen->value.empty() ||
      BypassesProxy(environment.no_proxy.value, host_port)) {
    return Proxy{};
  }
  auto proxy = parseProxy(chosen->value);
  if (!proxy) {
    return base::Fail("invalid proxy address " +
                      base::Quote(RedactProxy(chosen->value)) + " in " +
                      chosen->name + ": " + proxy.error().message());
  }
  return proxy;
}

bool IsLocalhostName(std::string_view host) {
  // Expects a lower-case name, which BypassesProxy provides. The dot in the suffix keeps
  // "mylocalhost" out.
  return host == "localhost" || host.ends_with(".localhost");
}

bool BypassesProxy(std::string_view no_proxy, std::string_view host_port) {
  auto split = splitHostPort(host_port);
  // A target that does not split into host and port goes direct, so callers must include the port
  // even when it is the scheme's default.
  if (!split) {
    return true;
  }
  const std::string host = base::AsciiLowered(base::TrimSpace(split->host));
  const std::optional<Address> ip = parseAddress(host);
  // Loopback targets go direct before the list is read, even when it is empty.
  if (IsLocalhostName(host) || (ip && isLoopback(*ip))) {
    return true;
  }
  while (!no_proxy.empty()) {
    const std::size_t comma = no_proxy.find(',');
    const std::string entry =
        base::AsciiLowered(base::TrimSpace(no_proxy.substr(0, comma)));
    // After the last entry the whole rest is removed, which ends the loop.
    no_proxy.remove_prefix(comma == std::string_view::npos ? no_proxy.size()
                                                           : comma + 1);
    // Only an entry that is just a star turns the proxy off for all hosts. Empty entries, as in
    // "a,,b", are skipped below.
    if (entry == "*") {
      return true;
    }
    if (!entry.empty() && entryMatches(entry, host, split->port, ip)) {
      return true;
    }
  }
  return false;
}

std::string RedactProxy(std::string_view value) {
  // The last "@" at or after the start of the user information ends it,
  // wherever a password with an unescaped "/" or "@" puts it; the password
  // starts after the first ":".
  const std::size_t start = afterScheme(value);
  const std::size_t at = value.rfind('@');
  if (at == std::string_view::npos || at < start) {
    return std::string(value);
  }
  // Searching from `start` passes over the scheme's own colon. "user:pa@ss@host:80" becomes
  // "user:xxxxx@host:80", while in "user@host:80" the first colon comes after the "@" and belongs
  // to the port, so the value is returned unchanged.
  const std::size_t colon = value.find(':', start);
  if (colon == std::string_view::npos || colon > at) {
    return std::string(value);
  }
  return std::string(value.substr(0, colon + 1)) + "xxxxx" +
         std::string(value.substr(at));
}

}  // namespace http
