#include "platform/http/text_body.hpp"

#include <memory>
#include <string_view>

#include "platform/base/gzip.hpp"
#include "platform/http/header.hpp"

namespace http {
namespace {

bool isGzip(std::string_view encoding) {
  constexpr std::string_view kBlanks = " \t";
  const std::size_t first = encoding.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return false;
  }
  encoding =
      encoding.substr(first, encoding.find_last_not_of(kBlanks) - first + 1);
  constexpr std::string_view kGzip = "gzip";
  if (encoding.size() != kGzip.size()) {
    return false;
  }
  for (std::size_t i = 0; i < kGzip.size(); ++i) {
    const char c = encoding[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) !=
        kGzip[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

base::Result<std::string> ReadText(Response& response, std::size_t limit) {
  if (response.body == nullptr) {
    return std::string();
  }
  if (!isGzip(GetHeader(response.headers, "Content-Encoding"))) {
    return base::ReadAll(*response.body, limit);
  }
  response.body = std::make_unique<base::GzipReader>(std::move(response.body));
  return base::ReadAll(*response.body, limit);
}

}  // namespace http
