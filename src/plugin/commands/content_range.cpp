#include "plugin/commands/content_range.hpp"

#include <charconv>
#include <string>

#include "platform/base/format.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

namespace {

std::optional<std::int64_t> parseDecimal(std::string_view text,
                                         bool allow_sign) {
  if (allow_sign && !text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') {
      return std::nullopt;
    }
  }
  if (text.empty() || (!allow_sign && text.front() == '-')) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

base::Result<std::optional<std::int64_t>> ContentRangeTotal(
    std::string_view header) {
  auto slash = header.find('/');
  if (slash == std::string_view::npos) {
    return std::optional<std::int64_t>();
  }
  std::string_view total = header.substr(slash + 1);
  total = total.substr(0, total.find('/'));
  auto value = parseDecimal(total, /*allow_sign=*/true);
  if (!value) {
    return base::Fail(base::Format(
        T("The total length %q in the reply's Content-Range %q is not a "
          "number."),
        std::string(total), std::string(header)));
  }
  return std::optional<std::int64_t>(*value);
}

std::optional<std::int64_t> ContentRangeStart(std::string_view header) {
  auto slash = header.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view range = header.substr(0, slash);
  constexpr std::string_view kUnit = "bytes ";
  if (range.substr(0, kUnit.size()) != kUnit) {
    return std::nullopt;
  }
  range.remove_prefix(kUnit.size());
  while (!range.empty() && range.front() == ' ') {
    range.remove_prefix(1);
  }
  auto dash = range.find('-');
  if (dash == std::string_view::npos) {
    return std::nullopt;
  }
  return parseDecimal(range.substr(0, dash), /*allow_sign=*/false);
}

}  // namespace plugin
