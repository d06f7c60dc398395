#include "platform/http/text_body.hpp"

#include <memory>
#include <string_view>

#include "platform/base/ascii.hpp"
#include "platform/base/gzip.hpp"
#include "platform/http/header.hpp"

namespace http {
namespace {

bool isGzip(std::string_view encoding) {
  return base::EqualFold(base::TrimBlanks(encoding), "gzip");
}

}  // namespace

base::Result<std::string> ReadText(Response& response, std::size_t limit) {
  if (response.body == nullptr) {
    return std::string();
  }
  if (isGzip(GetHeader(response.headers, "Content-Encoding"))) {
    response.body =
        std::make_unique<base::GzipReader>(std::move(response.body));
  }
  return base::ReadAll(*response.body, limit);
}

}  // namespace http
