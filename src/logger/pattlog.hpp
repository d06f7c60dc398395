#pragma once
// The record pattern of the file writers. A pattern is text with directives
// after percent signs:
//
//   %D  2017/03/14       %T  09:05:07 UTC     %d  03/14/17     %t  09:05
//   %L  level short name %S  source           %M  message
//
// Any other character after a percent sign is dropped with it, so there is
// no way to write a percent sign itself. The date and time texts are shared
// through a process-wide cache that holds them for one second of record time.

#include <string>
#include <string_view>

#include "logger/core.hpp"

namespace logger {

// Returns `record` laid out by `pattern`, plus a line feed; "<nil>" for no
// record and the empty text for an empty pattern. Safe from any thread.
std::string FormatLogRecord(std::string_view pattern, const LogRecord* record);

// A record holding only `now` (level 0, empty source and message), as
// headers and trailers are formatted with.
LogRecord HeaderRecord(const Time& now);

}  // namespace logger
