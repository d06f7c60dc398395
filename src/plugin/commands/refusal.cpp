/*
 * Boils a refused reply down to one line: `Refusal` reads the body, `RefusalText` puts the status
 * before what `serviceMessage` picks from it. Either pick is trimmed, reduced to its first line
 * and then cut, in that order.
 */
#include "plugin/commands/refusal.hpp"

#include <nlohmann/json.hpp>

#include "platform/base/ascii.hpp"
#include "platform/base/json.hpp"
#include "platform/base/status_text.hpp"
#include "platform/base/utf8.hpp"
#include "platform/http/text_body.hpp"

namespace plugin {
namespace {

// Enough to name the reason; a whole page of HTML helps nobody.
constexpr std::size_t kMaxMessageRunes = 200;

std::string_view firstLine(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  if (text.ends_with('\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Counts decoded characters, not bytes, so a multi-byte one is not split; trims again because the
// cut may land just after a blank.
std::string cut(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t runes = 0; end < text.size() && runes < kMaxMessageRunes;
       ++runes) {
    end += static_cast<std::size_t>(base::DecodeRune(text.substr(end)).size);
  }
  return std::string(base::TrimSpace(text.substr(0, end)));
}

std::string serviceMessage(std::string_view body) {
  nlohmann::json decoded;
  // `DecodeJson` returns an error, so the negation means success.
  if (!base::DecodeJson(body, decoded) && decoded.is_object()) {
    auto found = decoded.find("message");
    if (found != decoded.end() && found->is_string()) {
      // Trimming comes first, since a leading line feed would make the first line empty.
      return cut(firstLine(base::TrimSpace(found->get<std::string>())));
    }
  }
  return cut(firstLine(base::TrimSpace(body)));
}

}  // namespace

std::string RefusalText(int status_code, std::string_view body) {
  std::string status = base::StatusText(status_code);
  if (status.empty()) {
    status = std::to_string(status_code);
  }
  const std::string message = serviceMessage(body);
  return message.empty() ? status : status + ": " + message;
}

std::string Refusal(http::Response& response) {
  std::string body;
  if (response.body) {
    auto text = http::ReadText(response);
    if (text) {
      body = std::move(*text);
    }
  }
  return RefusalText(response.status_code, body);
}

}  // namespace plugin
