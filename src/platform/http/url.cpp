#include "platform/http/url.hpp"

#include <curl/curl.h>

#include <memory>

#include "platform/base/ascii.hpp"
#include "platform/base/format.hpp"
#include "platform/http/curl_api.hpp"

namespace http {
namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

struct Parts {
  std::string_view scheme;  // empty when there is none
  bool has_authority = false;
  std::string_view authority;
  std::string_view path;
  bool has_query = false;
  std::string_view query;
};

Parts split(std::string_view url) {
  Parts parts;
  url = url.substr(0, url.find('#'));
  std::size_t i = 0;
  if (!url.empty() && isAlpha(url[0])) {
    i = 1;
    while (i < url.size() &&
           (isAlpha(url[i]) || (url[i] >= '0' && url[i] <= '9') ||
            url[i] == '+' || url[i] == '-' || url[i] == '.')) {
      ++i;
    }
    if (i < url.size() && url[i] == ':') {
      parts.scheme = url.substr(0, i);
      url.remove_prefix(i + 1);
    }
  }
  if (url.substr(0, 2) == "//") {
    url.remove_prefix(2);
    auto end = url.find_first_of("/?");
    parts.has_authority = true;
    parts.authority = url.substr(0, end);
    url.remove_prefix(end == std::string_view::npos ? url.size() : end);
  }
  auto question = url.find('?');
  parts.path = url.substr(0, question);
  if (question != std::string_view::npos) {
    parts.has_query = true;
    parts.query = url.substr(question + 1);
  }
  return parts;
}

void appendEscape(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 0xf];
}

bool isUnreserved(char c) {
  return isAlpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Escapes the bytes a request line cannot carry; valid escapes and every
// other character stay as the caller wrote them.
std::string escapeForRequestLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7f ||
        std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) {
      appendEscape(out, b);
    } else {
      out += c;
    }
  }
  return out;
}

struct UrlDeleter {
  const CurlApi* curl;
  void operator()(CURLU* url) const { curl->url_cleanup(url); }
};
struct CurlTextDeleter {
  const CurlApi* curl;
  void operator()(char* text) const { curl->free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

base::Result<std::string> urlPart(const CurlApi& curl, CURLU* url,
                                  CURLUPart part, unsigned flags) {
  char* raw = nullptr;
  CURLUcode rc = curl.url_get(url, part, &raw, flags);
  CurlText text(raw, CurlTextDeleter{&curl});
  if (rc != CURLUE_OK) {
    return base::Fail(UrlErrorText(rc));
  }
  return std::string(text.get());
}

}  // namespace

std::string UrlErrorText(int code) {
  switch (code) {
    case CURLUE_MALFORMED_INPUT:
    case CURLUE_BAD_SLASHES:
      return "malformed URL";
    case CURLUE_BAD_PORT_NUMBER:
    case CURLUE_NO_PORT:
      return "bad port number";
    case CURLUE_UNSUPPORTED_SCHEME:
    case CURLUE_NO_SCHEME:
    case CURLUE_BAD_SCHEME:
      return "unsupported scheme";
    case CURLUE_URLDECODE:
      return "bad percent escape";
    case CURLUE_OUT_OF_MEMORY:
      return "out of memory";
    case CURLUE_USER_NOT_ALLOWED:
    case CURLUE_BAD_LOGIN:
    case CURLUE_BAD_USER:
    case CURLUE_BAD_PASSWORD:
      return "bad user name or password";
    case CURLUE_NO_HOST:
      return "no host";
    case CURLUE_BAD_HOSTNAME:
      return "bad host name";
    case CURLUE_BAD_IPV6:
      return "bad IPv6 address";
    case CURLUE_LACKS_IDN:
      return "international host names are not supported";
    default:
      return "URL error " + std::to_string(code);
  }
}

base::Error CheckUrl(std::string_view url) {
  const std::string quoted = base::Quote(url);
  for (char c : url) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) {
      return base::Error("parse " + quoted +
                         ": invalid control character in URL");
    }
  }
  // The query is sent as written; everywhere else an escape must be whole.
  Parts parts = split(url);
  std::string_view fragment;
  if (auto hash = url.find('#'); hash != std::string_view::npos) {
    fragment = url.substr(hash + 1);
  }
  for (std::string_view piece : {parts.authority, parts.path, fragment}) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      if (piece[i] != '%') {
        continue;
      }
      if (i + 2 >= piece.size() || !isHex(piece[i + 1]) ||
          !isHex(piece[i + 2])) {
        return base::Error("parse " + quoted + ": invalid URL escape " +
                           base::Quote(piece.substr(i, 3)));
      }
    }
  }
  return {};
}

base::Result<Target> ResolveTarget(std::string_view url) {
  Parts parts = split(url);
  Target target;
  target.scheme = base::AsciiLowered(parts.scheme);
  if (target.scheme != "http" && target.scheme != "https") {
    return base::Fail("unsupported protocol scheme " +
                      base::Quote(parts.scheme));
  }
  if (!parts.has_authority || parts.authority.empty()) {
    return base::Fail("no Host in request URL");
  }
  std::string base_url =
      target.scheme + "://" + std::string(parts.authority) + "/";
  const auto& curl = Curl();
  if (!curl) {
    return base::Fail(curl.error());
  }
  std::unique_ptr<CURLU, UrlDeleter> handle(curl->url(), UrlDeleter{&*curl});
  if (!handle) {
    return base::Fail("out of memory");
  }
  CURLUcode rc =
      curl->url_set(handle.get(), CURLUPART_URL, base_url.c_str(), 0);
  if (rc != CURLUE_OK) {
    return base::Fail("invalid URL: " + UrlErrorText(rc));
  }
  // Older libraries hand an international name back as written, and
  // convert it themselves only when they connect.
  const unsigned host_flags =
      curl->version >= kPunycodeVersion ? CURLU_PUNYCODE : 0;
  auto host = urlPart(*curl, handle.get(), CURLUPART_HOST, host_flags);
  auto port = urlPart(*curl, handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!host || !port) {
    return base::Fail("invalid URL: " +
                      (host ? port.error() : host.error()).message());
  }
  const char* default_port = target.scheme == "https" ? "443" : "80";
  target.host_port = *host + ":" + *port;
  target.host_header = *port == default_port ? *host : target.host_port;
  target.request_uri =
      parts.path.empty() ? "/" : escapeForRequestLine(parts.path);
  if (parts.has_query) {
    target.request_uri += "?" + escapeForRequestLine(parts.query);
  }
  target.transport_url =
      target.scheme + "://" + std::string(parts.authority) + target.request_uri;
  return target;
}

std::string EscapePathSegment(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  // A dot segment would be folded away by any layer that normalises paths.
  const bool dots_only = segment == "." || segment == "..";
  for (char c : segment) {
    if (isUnreserved(c) && !dots_only) {
      out += c;
    } else {
      appendEscape(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

}  // namespace http
