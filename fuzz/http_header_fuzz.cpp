// Feeds arbitrary bytes to the reply-head parser of the HTTP client, line by
// line as the transport hands them over: status lines, header lines, folded
// lines, interim heads, trailers. Whatever follows the head is decoded as a
// gzip body, as for a reply the client asked to be compressed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/gzip.hpp"
#include "platform/base/reader.hpp"
#include "platform/http/head_parser.hpp"
#include "platform/http/header.hpp"
#include "platform/http/message.hpp"
#include "platform/http/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  http::HeadParser parser;
  std::size_t offset = 0;
  bool failed = false;
  while (offset < input.size() && !parser.complete() && !failed) {
    std::size_t end = input.find('\n', offset);
    end = end == std::string_view::npos ? input.size() : end + 1;
    failed = static_cast<bool>(parser.Feed(input.substr(offset, end - offset)));
    offset = end;
  }
  if (failed || !parser.complete()) {
    return 0;
  }
  if (parser.status_code() < 100 || parser.status_code() > 999) {
    std::abort();
  }
  http::Response response;
  response.status_code = parser.status_code();
  response.reason = parser.reason();
  response.proto = parser.proto();
  response.headers = parser.headers();
  response.content_length = http::ParseContentLength(response.headers);
  for (const auto& [name, value] : response.headers) {
    if (http::CanonicalHeaderKey(name) != name ||
        http::GetHeader(response.headers, name).size() > size) {
      std::abort();
    }
  }
  std::string body(input.substr(offset));
  (void)http::WireResponse(response, body);
  base::GzipReader gunzip(std::make_unique<base::StringReader>(body));
  char buffer[4096];
  for (;;) {
    auto n = gunzip.Read(buffer, sizeof buffer);
    if (!n || *n == 0) {
      break;
    }
  }
  return 0;
}
