/*
 * Turns durations and connection details into the short text shown in debug traces. A connection's
 * idle time goes through the same duration formatter, which works on an unsigned magnitude and
 * picks the unit by size. A shared helper splits off the decimal fraction, and no state is kept
 * between calls.
 */
#include "platform/http/trace.hpp"

#include <cinttypes>
#include <cstdio>

namespace http {
namespace {

// Appends the fraction `value` / 10^`precision` as ".123" with trailing
// zeros (and a bare point) left out; returns the integer part.
std::uint64_t appendFraction(std::string& out, std::uint64_t value,
                             int precision) {
  std::string digits;
  bool printing = false;
  // Digits come lowest first, so zeros are skipped until the first nonzero one: 1500 at precision
  // 3 yields 0, 0, 5, which gives ".5" and returns 1.
  for (int i = 0; i < precision; ++i) {
    auto digit = static_cast<char>('0' + value % 10);
    printing = printing || digit != '0';
    if (printing) {
      digits.insert(digits.begin(), digit);
    }
    value /= 10;
  }
  if (printing) {
    out += '.';
    out += digits;
  }
  return value;
}

}  // namespace

std::string FormatDuration(std::chrono::nanoseconds duration) {
  std::int64_t count = duration.count();
  bool negative = count < 0;
  // Negating in unsigned arithmetic keeps the smallest 64-bit count from overflowing.
  std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(count)
                             : static_cast<std::uint64_t>(count);
  std::string text = negative ? "-" : "";
  if (u == 0) {
    return "0s";
  }
  constexpr std::uint64_t kMicro = 1000;
  constexpr std::uint64_t kMilli = 1000 * kMicro;
  constexpr std::uint64_t kSecond = 1000 * kMilli;
  if (u < kSecond) {
    int precision = 0;
    const char* unit = "ns";
    if (u >= kMilli) {
      precision = 6;
      unit = "ms";
    } else if (u >= kMicro) {
      precision = 3;
      unit = "\u00b5s";
    }
    std::string fraction;
    std::uint64_t whole = appendFraction(fraction, u, precision);
    return text + std::to_string(whole) + fraction + unit;
  }
  std::string fraction;
  std::uint64_t seconds = appendFraction(fraction, u, 9);
  std::uint64_t minutes = seconds / 60;
  std::uint64_t hours = minutes / 60;
  if (hours > 0) {
    text += std::to_string(hours) + "h";
  }
  // Minutes are still the total here, so an exact hour prints "0m": 3600 s is 60 minutes, and 60 %
  // 60 is 0.
  if (minutes > 0) {
    text += std::to_string(minutes % 60) + "m";
  }
  return text + std::to_string(seconds % 60) + fraction + "s";
}

std::string FormatConnInfo(const ConnInfo& info) {
  // Room for "0x", the 16 hex digits of a 64-bit identity and the terminator.
  char identity[32];
  std::snprintf(identity, sizeof identity, "0x%" PRIxPTR, info.identity);
  auto flag = [](bool value) { return value ? "true" : "false"; };
  return std::string("{") + identity + " " + flag(info.reused) + " " +
         flag(info.was_idle) + " " + FormatDuration(info.idle_time) + "}";
}

}  // namespace http
