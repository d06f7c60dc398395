#pragma once
// Moments in time as the logger shows them: an instant together with the
// zone it is read in, so that every writer prints a record in the zone it
// was created in. The clock is a seam: tests fix both the instant and the
// zone instead of depending on the machine's.

#include <cstdint>
#include <functional>
#include <string>

namespace logger {

// A point in time and the zone it is shown in.
struct Time {
  std::int64_t unix_nanos = 0;  // Since 1970-01-01 00:00:00 UTC.
  std::int32_t offset = 0;      // Seconds east of UTC.
  std::string zone;             // Abbreviation, e.g. "UTC" or "CET".

  // Whole seconds since 1970 UTC, rounded down.
  std::int64_t Seconds() const;
};

// The calendar fields of a `Time` in its own zone.
struct CivilTime {
  std::int64_t year = 1970;
  int month = 1;  // 1 to 12.
  int day = 1;    // 1 to 31.
  int hour = 0;
  int minute = 0;
  int second = 0;
  int nanos = 0;
};

CivilTime ToCivil(const Time& time);

// Returns the current time. Called on the logging caller's thread and on
// writer tasks, so it must be safe to call from any thread.
using Clock = std::function<Time()>;

// The machine's clock in the process's local zone.
Time SystemNow();

// A clock that always answers `time`.
Clock FixedClock(Time time);

}  // namespace logger
