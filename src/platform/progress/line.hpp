#pragma once
// The text of the transfer progress line: counts, an optional bar, the
// percentage, the speed and the time, all computed from the numbers passed
// in, so every look of the line can be checked without a terminal or a
// clock. The drawing thread lives in bar.hpp.

#include <chrono>
#include <cstdint>
#include <string>

namespace progress {

// `bytes` below 1024 as an integer and " B"; from there on divided by the
// largest power of 1024 not above it (up to 1024^4) with two decimals and
// " KiB", " MiB", " GiB" or " TiB".
std::string FormatBytes(double bytes);

// `elapsed` cut to whole seconds as Go prints a duration ("0s", "2m30s",
// "1h2m3s"); over a day, the whole days and "d" come first ("1d1h0m0s").
std::string FormatDuration(std::chrono::nanoseconds elapsed);

// One progress line without the carriage return that starts a redraw.
// `expected` 0 means the total is unknown: no percentage, no time left, and
// a single moving marker instead of the filled bar. `width` is the number of
// columns the line may take, and it is filled with blanks up to there; 0
// means no width at all, so neither bar nor filling. A line that does not
// fit loses the bar first, then the time, the speed and the percentage; the
// counts stay, cut at `width` when even they are wider. While running the
// time is the estimate of what is left; once `finished`, it is `elapsed`
// itself.
std::string Line(std::int64_t received, std::int64_t expected,
                 std::chrono::nanoseconds elapsed, int width, bool finished);

}  // namespace progress
