#pragma once
// Raw descriptor output for the writers. Each record or message goes out in
// one write call, so lines from several writers never interleave mid-line,
// and nothing here depends on the C++ streams, which may already be torn
// down while a writer task still runs at process exit.

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace logger {

// Writes all of `data` to `fd`, retrying after interruptions and short
// writes. Returns the system's error text, which callers wrap with what
// they were writing to.
base::Error WriteAll(int fd, std::string_view data);

// Writes `text` to the standard error stream; failures are ignored.
void WriteStderr(std::string_view text);

// The system's text for the error number `error`, e.g. "Permission denied".
std::string ErrnoText(int error);

}  // namespace logger
