/*
 * Turns date texts into instants and back. Parse and UnmarshalJSON both end in parseDate, which
 * consumes the text from the front piece by piece and reports the first part that does not fit.
 * Either way the whole value is replaced, so a failure does not keep the old date. For output,
 * String shifts the instant into its zone and writes the day, and MarshalJSON adds the quotes.
 */
#include "service/timestamp.hpp"

#include <cstdio>

#include "platform/base/format.hpp"

namespace service {
namespace {

// The layouts appear only in error texts; the widths and order of the parts are fixed in parseDate
// itself.
constexpr std::string_view kLayout = "2006-01-02";
constexpr std::string_view kQuotedLayout = "\"2006-01-02\"";
// Includes the closing quote, since it is matched against raw JSON text.
constexpr std::string_view kMidnightUtc = "T00:00:00Z\"";

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads a run of exactly `width` digits from the front of `text`.
bool takeNumber(std::string_view& text, std::size_t width, int& value) {
  if (text.size() < width) {
    return false;
  }
  value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    if (!isDigit(text[i])) {
      return false;
    }
    value = value * 10 + (text[i] - '0');
  }
  // The text shrinks only on success, so an error can quote the rest from where the number should
  // start.
  text.remove_prefix(width);
  return true;
}

bool takeLiteral(std::string_view& text, std::string_view literal) {
  if (!text.starts_with(literal)) {
    return false;
  }
  text.remove_prefix(literal.size());
  return true;
}

// Reads `value` against `layout` (kLayout, optionally in quotes). The
// errors name the part of the input that did not fit, as the service's
// own tools word them.
base::Result<std::chrono::sys_days> parseDate(std::string_view value,
                                              bool quoted) {
  const std::string_view layout = quoted ? kQuotedLayout : kLayout;
  const auto cannot = [&](std::string_view rest, std::string_view element) {
    return base::Fail(
        base::Format("parsing time %q as %q: cannot parse %q as %q", value,
                     layout, rest, element));
  };
  const auto outOfRange = [&](std::string_view what) {
    return base::Fail(
        base::Format("parsing time %q: %s out of range", value, what));
  };
  std::string_view rest = value;
  int year = 0;
  int month = 0;
  int day = 0;
  if (quoted && !takeLiteral(rest, "\"")) {
    return cannot(rest, "\"");
  }
  if (!takeNumber(rest, 4, year)) {
    return cannot(rest, "2006");
  }
  if (!takeLiteral(rest, "-")) {
    return cannot(rest, "-");
  }
  if (!takeNumber(rest, 2, month)) {
    return cannot(rest, "01");
  }
  // Checked as soon as the month is read, so "2017-13-xx" reports the month and not the unreadable
  // day.
  if (month < 1 || month > 12) {
    return outOfRange("month");
  }
  if (!takeLiteral(rest, "-")) {
    return cannot(rest, "-");
  }
  if (!takeNumber(rest, 2, day)) {
    return cannot(rest, "02");
  }
  if (quoted && !takeLiteral(rest, "\"")) {
    return cannot(rest, "\"");
  }
  if (!rest.empty()) {
    return base::Fail(
        base::Format("parsing time %q: extra text: %q", value, rest));
  }
  const std::chrono::year_month_day date{
      std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
      std::chrono::day{static_cast<unsigned>(day)}};
  // The length of the month is checked only here: 2017-02-30 passes the digit checks and fails
  // now, while 2016-02-29 passes. The month is known to be valid, so the day is at fault.
  if (!date.ok()) {
    return outOfRange("day");
  }
  return std::chrono::sys_days{date};
}

}  // namespace

Timestamp::Timestamp(std::chrono::sys_seconds when,
                     std::chrono::nanoseconds nanos,
                     std::chrono::seconds offset)
    : seconds_(when), nanos_(nanos), offset_(offset) {}

Timestamp Timestamp::FromTimePoint(std::chrono::system_clock::time_point when,
                                   std::chrono::seconds offset) {
  // A cast would round towards zero. With floor, half a second before the epoch becomes second -1
  // plus 500000000 nanoseconds, which keeps the nanoseconds from going negative.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  return Timestamp(
      seconds,
      std::chrono::duration_cast<std::chrono::nanoseconds>(when - seconds),
      offset);
}

bool Timestamp::IsZero() const {
  return seconds_ == kZero && nanos_.count() == 0;
}

bool Timestamp::Equal(const Timestamp& other) const {
  return seconds_ == other.seconds_ && nanos_ == other.nanos_;
}

std::string Timestamp::String() const {
  // The offset is added before the cut to days, as it can change the date. floor also gives the
  // right day before 1970, where a cast would move to the next one.
  const std::chrono::year_month_day date{
      std::chrono::floor<std::chrono::days>(seconds_ + offset_)};
  char text[32];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::string Timestamp::MarshalJSON() const {
  return "\"" + String() + "\"";
}

base::Error Timestamp::UnmarshalJSON(std::string_view bytes) {
  std::string text(bytes);
  // A date-time at midnight UTC stands for its date; any other time does
  // not, and fails below.
  if (text.find(kMidnightUtc) != std::string::npos) {
    if (text.ends_with(kMidnightUtc)) {
      // "2017-05-01T00:00:00Z" loses its suffix together with the closing quote, which is put back
      // below, leaving the quoted date.
      text.resize(text.size() - kMidnightUtc.size());
    }
    text += '"';
  }
  auto date = parseDate(text, /*quoted=*/true);
  *this = date ? Timestamp(*date, {}) : Timestamp();
  return date ? base::Error() : date.error();
}

base::Error Timestamp::Parse(std::string_view text) {
  auto date = parseDate(text, /*quoted=*/false);
  *this = date ? Timestamp(*date, {}) : Timestamp();
  return date ? base::Error() : date.error();
}

}  // namespace service
