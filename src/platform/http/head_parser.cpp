#include "platform/http/head_parser.hpp"

#include <charconv>

namespace http {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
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
  if (complete_) {
    return {};
  }
  total_bytes_ += line.size();
  if (total_bytes_ > kMaxHeadBytes) {
    return base::Error("reply head larger than 1 MiB");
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
  reason_ = std::string(trimBlanks(rest));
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
    std::string_view more = trimBlanks(line);
    if (!more.empty()) {
      if (!value.empty()) {
        value += ' ';
      }
      value += more;
    }
    return {};
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) {
    return base::Error("malformed HTTP header line");
  }
  std::string_view name = line.substr(0, colon);
  if (name.empty()) {
    return {};
  }
  headers_.emplace_back(CanonicalHeaderKey(name),
                        std::string(trimBlanks(line.substr(colon + 1))));
  return {};
}

std::int64_t ParseContentLength(const Headers& headers) {
  std::int64_t length = -1;
  for (const auto& [name, value] : headers) {
    if (name != "Content-Length") {
      continue;
    }
    std::int64_t parsed = 0;
    const char* end = value.data() + value.size();
    auto [stop, error] = std::from_chars(value.data(), end, parsed);
    if (value.empty() || !isDigit(value[0]) || error != std::errc() ||
        stop != end || (length != -1 && parsed != length)) {
      return -1;
    }
    length = parsed;
  }
  return length;
}

}  // namespace http
