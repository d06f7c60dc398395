#include "logger/pattlog.hpp"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/base/format.hpp"
#include "platform/base/utf8.hpp"

namespace logger {

namespace {

// The date and time texts of one second. Never changed once published:
// writers replace the whole cache, so a reader always sees one consistent
// set.
struct FormatCache {
  // No record's second can be this, so the first record fills the cache.
  std::int64_t last_update_seconds = std::numeric_limits<std::int64_t>::min();
  // The zone the texts are in: records of one second may come from clocks
  // in different zones.
  std::int32_t offset = 0;
  std::string zone;
  std::string short_time;  // 09:05
  std::string short_date;  // 03/14/17
  std::string long_time;   // 09:05:07 UTC
  std::string long_date;   // 2017/03/14
};

std::atomic<std::shared_ptr<const FormatCache>>& formatCache() {
  // Never destroyed: writer tasks may still format while the process exits.
  static auto* cache = new std::atomic<std::shared_ptr<const FormatCache>>(
      std::make_shared<const FormatCache>());
  return *cache;
}

std::shared_ptr<const FormatCache> cacheFor(const Time& time) {
  std::shared_ptr<const FormatCache> cache = formatCache().load();
  const std::int64_t seconds = time.Seconds();
  if (cache->last_update_seconds == seconds && cache->offset == time.offset &&
      cache->zone == time.zone) {
    return cache;
  }
  const CivilTime civil = ToCivil(time);
  auto fresh = std::make_shared<FormatCache>();
  fresh->last_update_seconds = seconds;
  fresh->offset = time.offset;
  fresh->zone = time.zone;
  fresh->short_time = base::Format("%02d:%02d", civil.hour, civil.minute);
  fresh->short_date =
      base::Format("%02d/%02d/%02d", civil.month, civil.day, civil.year % 100);
  fresh->long_time = base::Format("%02d:%02d:%02d %s", civil.hour, civil.minute,
                                  civil.second, time.zone);
  fresh->long_date =
      base::Format("%04d/%02d/%02d", civil.year, civil.month, civil.day);
  std::shared_ptr<const FormatCache> published = std::move(fresh);
  formatCache().store(published);
  return published;
}

}  // namespace

LogRecord HeaderRecord(const Time& now) {
  LogRecord record;
  record.level = Level::kFinest;
  record.created = now;
  return record;
}

std::string FormatLogRecord(std::string_view pattern, const LogRecord* record) {
  if (record == nullptr) {
    return "<nil>";
  }
  if (pattern.empty()) {
    return "";
  }
  const std::shared_ptr<const FormatCache> cache = cacheFor(record->created);

  std::string out;
  out.reserve(64);
  std::size_t percent = pattern.find('%');
  out += pattern.substr(0, percent);
  while (percent != std::string_view::npos) {
    const std::size_t begin = percent + 1;
    percent = pattern.find('%', begin);
    std::string_view piece = pattern.substr(
        begin, percent == std::string_view::npos ? percent : percent - begin);
    if (piece.empty()) {
      continue;
    }
    std::size_t directive_size = 1;
    switch (piece[0]) {
      case 'D':
        out += cache->long_date;
        break;
      case 'T':
        out += cache->long_time;
        break;
      case 'd':
        out += cache->short_date;
        break;
      case 't':
        out += cache->short_time;
        break;
      case 'L':
        out += LevelString(record->level);
        break;
      case 'S':
        out += record->source;
        break;
      case 'M':
        out += record->message;
        break;
      default:
        // An unknown directive is dropped whole, all bytes of it.
        directive_size = static_cast<std::size_t>(base::DecodeRune(piece).size);
        break;
    }
    out += piece.substr(directive_size);
  }
  out += '\n';
  return out;
}

}  // namespace logger
