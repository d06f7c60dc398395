/*
 * Builds the text of one progress line from plain numbers, with no state kept between calls. Line
 * first formats the counts, percentage, speed and time as separate strings, because their summed
 * length decides whether a bar fits and what must be dropped. FormatBytes serves both the amounts
 * and the speed, and FormatDuration both the time left and the elapsed time. Lengths are counted
 * in bytes, which equal columns here because the text is plain ASCII.
 */
#include "platform/progress/line.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace progress {

namespace {

std::string twoDecimals(double value, const char* unit) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%.2f %s", value, unit);
  return text.data();
}

// Each unit's component of a Go duration: the count and its letter.
void appendUnit(std::string& out, std::int64_t count, char unit) {
  out += std::to_string(count);
  out += unit;
}

// Minutes are written even at zero once there are hours, so 3600 gives "1h0m0s" while 59 gives
// just "59s".
std::string goDuration(std::int64_t seconds) {
  if (seconds == 0) {
    return "0s";
  }
  std::string out;
  std::int64_t hours = seconds / 3600;
  std::int64_t minutes = seconds / 60 % 60;
  if (hours > 0) {
    appendUnit(out, hours, 'h');
  }
  if (hours > 0 || minutes > 0) {
    appendUnit(out, minutes, 'm');
  }
  appendUnit(out, seconds % 60, 's');
  return out;
}

// `inner` must be at least 1, since the unknown-total branch takes a remainder by it; Line calls
// this only when that holds. With 250 of 1000 and 13 columns, 3.25 rounds up to 4, drawn as "===>"
// and nine dashes.
std::string bar(std::int64_t received, std::int64_t expected, int inner) {
  std::string text = "[";
  if (expected > 0) {
    double part = static_cast<double>(received) / static_cast<double>(expected);
    auto done = static_cast<std::int64_t>(std::ceil(part * inner));
    if (done > inner) {
      done = inner;
    }
    if (done < 0) {
      done = 0;
    }
    text.append(static_cast<std::size_t>(done), '=');
    // A full bar keeps its last '=', so the arrow means that columns are still open.
    if (done > 0 && done < inner) {
      text.back() = '>';
    }
    text.append(static_cast<std::size_t>(inner - done), '-');
  } else {
    // The marker moves with the byte count, not with time: 13 bytes in 11 columns put it at index
    // 2.
    std::int64_t at = received % inner;
    text.append(static_cast<std::size_t>(at), '-');
    text += '=';
    text.append(static_cast<std::size_t>(inner - at - 1), '-');
  }
  text += ']';
  return text;
}

}  // namespace

std::string FormatBytes(double bytes) {
  static constexpr std::array<const char*, 4> kUnits = {"KiB", "MiB", "GiB",
                                                        "TiB"};
  if (bytes < 1024) {
    return std::to_string(static_cast<std::int64_t>(bytes)) + " B";
  }
  double scaled = bytes / 1024;
  std::size_t unit = 0;
  // The unit is chosen before rounding, so one byte under 1 MiB prints as "1024.00 KiB"; beyond
  // the last unit the number just grows.
  while (unit + 1 < kUnits.size() && scaled >= 1024) {
    scaled /= 1024;
    ++unit;
  }
  return twoDecimals(scaled, kUnits[unit]);
}

std::string FormatDuration(std::chrono::nanoseconds elapsed) {
  std::int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  if (seconds < 0) {
    seconds = 0;
  }
  constexpr std::int64_t kDay = 24 * 3600;
  // Exactly one day stays "24h0m0s"; one second more becomes "1d1s".
  if (seconds > kDay) {
    return std::to_string(seconds / kDay) + "d" + goDuration(seconds % kDay);
  }
  return goDuration(seconds);
}

std::string Line(std::int64_t received, std::int64_t expected,
                 std::chrono::nanoseconds elapsed, int width, bool finished) {
  std::string counts =
      " " + FormatBytes(static_cast<double>(received)) + " / " +
      (expected > 0 ? FormatBytes(static_cast<double>(expected))
                    : std::string("?")) +
      " ";
  std::string percent;
  if (expected > 0) {
    std::array<char, 64> text{};
    std::snprintf(
        text.data(), text.size(), " %6.2f%%",
        static_cast<double>(received) * 100 / static_cast<double>(expected));
    percent = text.data();
  }
  std::string speed;
  double seconds = std::chrono::duration<double>(elapsed).count();
  if (received > 0 && seconds > 0) {
    speed = " " + FormatBytes(static_cast<double>(received) / seconds) + "/s";
  }
  std::string time;
  if (finished) {
    time = " " + FormatDuration(elapsed);
  } else if (received > 0 && expected > 0) {
    // Receiving more than expected leaves nothing missing, so the estimate is zero instead of
    // negative. For 300 of 1000 bytes after one second, 1/300 s times 700 gives 2.33 s, shown as
    // "2s".
    std::int64_t missing = expected > received ? expected - received : 0;
    double left = static_cast<double>(elapsed.count()) /
                  static_cast<double>(received) * static_cast<double>(missing);
    // A first byte after a long wait can promise centuries; keep the
    // conversion inside the range of a duration.
    constexpr double kLongest = 9e18;
    time = " " + FormatDuration(std::chrono::nanoseconds(
                     static_cast<std::int64_t>(std::min(left, kLongest))));
  }

  if (width <= 0) {
    return counts + percent + speed + time;
  }
  const auto room = static_cast<std::size_t>(width);
  std::size_t length =
      counts.size() + percent.size() + speed.size() + time.size();
  std::string line = counts;
  // The bar needs its brackets and one column inside them.
  if (length + 3 <= room) {
    // `length` deliberately leaves the bar out: when a bar was added the rest already fits, so the
    // loop below stops at once.
    line += bar(received, expected, width - static_cast<int>(length) - 2);
  }
  // Given up in this order: a line wider than the terminal wraps, and every
  // redraw of it then scrolls the screen.
  for (std::string* part : {&time, &speed, &percent}) {
    if (length <= room) {
      break;
    }
    length -= part->size();
    part->clear();
  }
  line += percent + speed + time;
  // Pads a short line to cover leftovers of a longer one, and cuts the counts when they alone
  // exceed the width.
  line.resize(room, ' ');
  return line;
}

}  // namespace progress
