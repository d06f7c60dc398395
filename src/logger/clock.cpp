/*
 * Converts an instant plus a zone offset into calendar fields and supplies the clocks that yield
 * such instants. ToCivil shifts the whole seconds by the offset, then splits them into a day count
 * and a second of the day; rounding down keeps the latter between 0 and 86399 even before 1970.
 */
#include "logger/clock.hpp"

#include <time.h>

#include <chrono>

namespace logger {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Division truncates toward zero, so an inexact negative quotient is one too high: -1 / 86400
  // gives 0 and must become -1.
  if ((a % b != 0) && ((a < 0) != (b < 0))) {
    --q;
  }
  return q;
}

}  // namespace

std::int64_t Time::Seconds() const {
  return floorDiv(unix_nanos, kNanosPerSecond);
}

CivilTime ToCivil(const Time& time) {
  const std::int64_t local = time.Seconds() + time.offset;
  const std::int64_t day_count = floorDiv(local, 86400);
  const std::int64_t in_day = local - day_count * 86400;
  // Nanoseconds since 1970 span only the years 1677 to 2262, well inside
  // what the calendar types convert.
  const std::chrono::year_month_day date{
      std::chrono::sys_days{std::chrono::days{day_count}}};
  CivilTime civil;
  civil.year = static_cast<int>(date.year());
  civil.month = static_cast<int>(static_cast<unsigned>(date.month()));
  civil.day = static_cast<int>(static_cast<unsigned>(date.day()));
  civil.hour = static_cast<int>(in_day / 3600);
  civil.minute = static_cast<int>(in_day / 60 % 60);
  civil.second = static_cast<int>(in_day % 60);
  std::int64_t nanos = time.unix_nanos % kNanosPerSecond;
  // Matches the rounding in Seconds(): -1 ns is second -1 plus 999999999 ns.
  if (nanos < 0) {
    nanos += kNanosPerSecond;
  }
  civil.nanos = static_cast<int>(nanos);
  return civil;
}

Time SystemNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Time time;
  time.unix_nanos =
      static_cast<std::int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
  tm local{};
  if (localtime_r(&now.tv_sec, &local) != nullptr) {
    time.offset = static_cast<std::int32_t>(local.tm_gmtoff);
    time.zone = local.tm_zone != nullptr ? local.tm_zone : "";
  } else {
    // The offset is still 0 here, which fits this name.
    time.zone = "UTC";
  }
  return time;
}

Clock FixedClock(Time time) {
  return [time = std::move(time)] { return time; };
}

}  // namespace logger
