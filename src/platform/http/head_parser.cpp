#include "platform/http/head_parser.hpp"

#include <algorithm>
#include <charconv>

#include "platform/base/ascii.hpp"
#include "platform/base/format.hpp"

namespace http {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view stripLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
  }
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

// Go's reader trims white space, carriage returns included, from the end
// of a header line before it checks the bytes; one in the middle is refused.
std::string_view trimLineEnd(std::string_view line) {
  while (!line.empty() &&
         (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// A blank before the colon is tolerated, as Go's client tolerates it; any
// other byte outside a token is not.
bool acceptableName(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) {
    return c == ' ' || ValidHeaderName(std::string_view(&c, 1));
  });
}

// The values of every `name` header, in order.
std::vector<std::string_view> valuesOf(const Headers& headers,
                                       std::string_view name) {
  std::vector<std::string_view> values;
  for (const auto& [key, value] : headers) {
    if (key == name) {
      values.push_back(value);
    }
  }
  return values;
}

std::string quotedList(const std::vector<std::string_view>& values) {
  std::string text = "[";
  for (std::string_view value : values) {
    if (text.size() > 1) {
      text += ' ';
    }
    text += base::Format("%q", std::string(value));
  }
  return text + "]";
}

bool validLength(std::string_view value) {
  std::int64_t parsed = 0;
  const char* end = value.data() + value.size();
  auto [stop, error] = std::from_chars(value.data(), end, parsed);
  return !value.empty() && isDigit(value[0]) && error == std::errc() &&
         stop == end;
}

// "HTTP/1.1", "HTTP/1.0", also "HTTP/2" as some servers spell it.
bool validProto(std::string_view proto) {
  constexpr std::string_view kPrefix = "HTTP/";
  if (proto.substr(0, kPrefix.size()) != kPrefix) {
    return false;
  }
  std::string_view version = proto.substr(kPrefix.size());
  auto dot = version.find('.');
  std::string_view major = version.substr(0, dot);
  std::string_view minor =
      dot == std::string_view::npos ? "0" : version.substr(dot + 1);
  auto digits = [](std::string_view part) {
    return part.size() == 1 && isDigit(part[0]);
  };
  return digits(major) && digits(minor);
}

}  // namespace

base::Error HeadParser::Feed(std::string_view line) {
  // Interim heads count toward the head's bound, and trailers toward a
  // larger one with the head, so that neither can go on without end.
  total_bytes_ += line.size();
  if (!complete_ &&
      (total_bytes_ > kMaxHeadBytes || ++head_lines_ > kMaxHeadLines)) {
    return base::Error("reply head too large");
  }
  if (complete_ && total_bytes_ > kMaxHeadAndTrailerBytes) {
    return base::Error("reply trailers larger than 1 MiB");
  }
  if (complete_) {
    return {};
  }
  line = stripLineEnd(line);
  if (!in_head_) {
    return parseStatusLine(line);
  }
  if (!line.empty()) {
    return parseHeaderLine(line);
  }
  // The blank line ends a head; an interim one makes way for the next.
  in_head_ = false;
  if (status_code_ >= 100 && status_code_ < 200 && status_code_ != 101) {
    headers_.clear();
    return {};
  }
  complete_ = true;
  // Framing that passes the check has at most the one encoding, chunked;
  // a reply that has no body is not framed at all, whatever it announces.
  chunked_ = !bodiless() && proto_ != "HTTP/1.0" &&
             !valuesOf(headers_, "Transfer-Encoding").empty();
  return checkFraming();
}

// Refuses what Go's client refuses as ambiguous framing: a reply whose end
// cannot be told for certain would otherwise hang a kept-alive connection
// or let a peer smuggle a second reply into the first.
base::Error HeadParser::checkFraming() const {
  const std::vector<std::string_view> encodings =
      valuesOf(headers_, "Transfer-Encoding");
  const bool http10 = proto_ == "HTTP/1.0";
  if (!encodings.empty() && !http10) {
    if (encodings.size() != 1) {
      return base::Error("too many transfer encodings: " +
                         quotedList(encodings));
    }
    if (!base::EqualFold(encodings[0], "chunked")) {
      return base::Error(base::Format("unsupported transfer encoding: %q",
                                      std::string(encodings[0])));
    }
    // The chunks frame the body; a Content-Length beside them is ignored.
    return {};
  }
  std::vector<std::string_view> lengths = valuesOf(headers_, "Content-Length");
  if (lengths.empty()) {
    return {};
  }
  for (std::string_view length : lengths) {
    if (length != lengths[0]) {
      return base::Error(
          "message cannot contain multiple Content-Length headers; got " +
          quotedList(lengths));
    }
  }
  if (bodiless()) {
    return {};
  }
  if (lengths[0].empty()) {
    return base::Error("invalid empty Content-Length");
  }
  if (!validLength(lengths[0])) {
    return base::Error(
        base::Format("bad Content-Length %q", std::string(lengths[0])));
  }
  return {};
}

base::Error HeadParser::parseStatusLine(std::string_view line) {
  const base::Error malformed("malformed HTTP status line");
  auto blank = line.find(' ');
  if (blank == std::string_view::npos) {
    return malformed;
  }
  std::string_view proto = line.substr(0, blank);
  std::string_view rest = line.substr(blank + 1);
  std::string_view code = rest.substr(0, 3);
  if (!validProto(proto) || code.size() != 3 || !isDigit(code[0]) ||
      !isDigit(code[1]) || !isDigit(code[2]) || code[0] == '0') {
    return malformed;
  }
  rest.remove_prefix(3);
  if (!rest.empty() && rest.front() != ' ') {
    return malformed;
  }
  proto_ = std::string(proto);
  status_code_ = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  reason_ = std::string(base::TrimBlanks(rest));
  headers_.clear();
  in_head_ = true;
  return {};
}

base::Error HeadParser::parseHeaderLine(std::string_view line) {
  if (line.front() == ' ' || line.front() == '\t') {
    // An obsolete folded line continues the previous header's value.
    if (headers_.empty()) {
      return base::Error("malformed HTTP header line");
    }
    std::string& value = headers_.back().second;
    std::string_view more = base::TrimBlanks(trimLineEnd(line));
    if (!ValidHeaderValue(more)) {
      return base::Error(base::Format("malformed HTTP header value for %q",
                                      headers_.back().first));
    }
    if (!more.empty()) {
      if (!value.empty()) {
        value += ' ';
      }
      value += more;
    }
    return {};
  }
  line = trimLineEnd(line);
  auto colon = line.find(':');
  if (colon == std::string_view::npos) {
    return base::Error("malformed HTTP header line");
  }
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  if (!acceptableName(name)) {
    return base::Error("malformed HTTP header name");
  }
  if (!ValidHeaderValue(value)) {
    return base::Error(
        base::Format("malformed HTTP header value for %q", std::string(name)));
  }
  if (name.empty()) {
    return {};
  }
  headers_.emplace_back(CanonicalHeaderKey(name),
                        std::string(base::TrimBlanks(value)));
  return {};
}

std::int64_t ParseContentLength(const Headers& headers) {
  std::int64_t length = -1;
  for (const auto& [name, value] : headers) {
    if (name != "Content-Length") {
      continue;
    }
    std::int64_t parsed = 0;
    std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (!validLength(value) || (length != -1 && parsed != length)) {
      return -1;
    }
    length = parsed;
  }
  return length;
}

}  // namespace http
