#pragma once
// A point in time with the zone it is shown in, and the date texts the log
// service reads and writes for it: YYYY-MM-DD, as a JSON string too. The
// value itself is plain: seconds and nanoseconds of UTC plus the zone's
// offset east of UTC, with nothing of a general time library.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace service {

class Timestamp {
 public:
  // The zero time: year 1, January 1, 00:00:00 UTC.
  Timestamp() = default;
  // `when` (UTC) plus `nanos` (0 to 999999999), shown in the zone `offset`
  // east of UTC.
  Timestamp(std::chrono::sys_seconds when, std::chrono::nanoseconds nanos,
            std::chrono::seconds offset = std::chrono::seconds(0));
  // The instant `when`, shown in the zone `offset` east of UTC.
  static Timestamp FromTimePoint(
      std::chrono::system_clock::time_point when,
      std::chrono::seconds offset = std::chrono::seconds(0));

  std::chrono::sys_seconds Seconds() const { return seconds_; }
  std::chrono::nanoseconds Nanoseconds() const { return nanos_; }
  std::chrono::seconds Offset() const { return offset_; }
  // True for the zero time in any zone.
  bool IsZero() const;
  // True when both stand for the same instant, whatever their zones.
  bool Equal(const Timestamp& other) const;
  // The same instant, zone and all.
  friend bool operator==(const Timestamp&, const Timestamp&) = default;

  // The date in the value's own zone as YYYY-MM-DD.
  std::string String() const;
  // `String` as a JSON string, quotes included. Never fails.
  std::string MarshalJSON() const;
  // Sets the value from the raw JSON `bytes`, quotes included: a quoted
  // date, or one followed by T00:00:00Z. Anything else leaves the zero time
  // and returns the parse error.
  [[nodiscard]] base::Error UnmarshalJSON(std::string_view bytes);
  // Sets the value to midnight UTC of the date `text` (YYYY-MM-DD, a day
  // that exists, nothing after it). A failed parse leaves the zero time and
  // returns the error.
  [[nodiscard]] base::Error Parse(std::string_view text);

 private:
  // The zero time, as seconds since the Unix epoch.
  static constexpr std::chrono::sys_seconds kZero{
      std::chrono::sys_days{std::chrono::year{1} / 1 / 1}};

  std::chrono::sys_seconds seconds_ = kZero;
  std::chrono::nanoseconds nanos_{0};
  std::chrono::seconds offset_{0};
};

}  // namespace service
