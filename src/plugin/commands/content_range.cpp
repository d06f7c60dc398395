/*
 * Reads numbers out of a Content-Range header and words the message for a body of the wrong
 * length. The total is taken from behind the first slash, while start and length share one split
 * of the part before it and read its bounds as unsigned digits. Only the total can end in an
 * error; a start or length that cannot be read is simply none, so the length check then stays
 * silent.
 */
#include "plugin/commands/content_range.hpp"

#include <charconv>
#include <limits>
#include <string>
#include <utility>

#include "platform/base/format.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

namespace {

// The whole text must be one number: blanks, trailing characters, an empty text and values beyond
// 64 bits all give none.
std::optional<std::int64_t> parseDecimal(std::string_view text,
                                         bool allow_sign) {
  // std::from_chars takes a leading minus but no plus, so the plus is removed here. The second
  // sign check is needed because "+-1" would otherwise be read as -1.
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
  // Stopping before the end means trailing text, as in "1e3", where reading stops after the 1.
  if (error != std::errc() || at != end) {
    return std::nullopt;
  }
  return value;
}

// S and E of "bytes S-E/T", more blanks before S allowed, not yet read as
// numbers.
std::optional<std::pair<std::string_view, std::string_view>> rangeBounds(
    std::string_view header) {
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
  // The first dash splits, so "-5-9" gives an empty S and "5-9" as E, and the empty S is later
  // refused as a number.
  auto dash = range.find('-');
  if (dash == std::string_view::npos) {
    return std::nullopt;
  }
  return std::pair(range.substr(0, dash), range.substr(dash + 1));
}

}  // namespace

base::Result<std::optional<std::int64_t>> ContentRangeTotal(
    std::string_view header) {
  auto slash = header.find('/');
  if (slash == std::string_view::npos) {
    return std::optional<std::int64_t>();
  }
  std::string_view total = header.substr(slash + 1);
  // Without a second slash find gives npos and substr keeps everything; "100/7" is cut to "100".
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
  auto range = rangeBounds(header);
  if (!range) {
    return std::nullopt;
  }
  // E is not looked at, so "bytes 42-x/100" still starts at 42 although it has no length.
  return parseDecimal(range->first, /*allow_sign=*/false);
}

std::optional<std::int64_t> ContentRangeLength(std::string_view header) {
  auto range = rangeBounds(header);
  if (!range) {
    return std::nullopt;
  }
  auto first = parseDecimal(range->first, /*allow_sign=*/false);
  auto last = parseDecimal(range->second, /*allow_sign=*/false);
  // A range of the whole 64-bit span has no length that fits.
  if (!first || !last || *last < *first ||
      (*first == 0 && *last == std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  // Both ends are included: 500-999 gives 999 - 500 + 1 = 500.
  return *last - *first + 1;
}

std::optional<std::string> ReplyLengthMismatch(std::string_view header,
                                               std::string_view encoding,
                                               std::int64_t received) {
  auto announced = ContentRangeLength(header);
  if (!announced || *announced == received) {
    return std::nullopt;
  }
  std::string text =
      received < *announced
          ? base::Format(T("Only %d of the %d bytes announced in the reply's "
                           "Content-Range arrived: the reply does not match "
                           "its announced length. The bytes received are "
                           "kept."),
                         received, *announced)
          : base::Format(T("%d bytes arrived where the reply's Content-Range "
                           "announced %d: the reply does not match its "
                           "announced length. The bytes received are kept."),
                         received, *announced);
  // Re-encoding changes the byte count, so the header is named as a possible cause; "identity"
  // means no encoding and adds nothing.
  if (!encoding.empty() && encoding != "identity") {
    text += base::Format(T(" The reply carries Content-Encoding %q, which "
                           "something on the way may have applied to it."),
                         std::string(encoding));
  }
  return text;
}

}  // namespace plugin
