#pragma once
// The filter flags shared by the log commands (date range, type, scope) and
// the JSON filter body built from them.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/cli/app.hpp"

namespace plugin {

// The four filter flags: start, end, type, at-account-level. The default
// dates are the UTC dates of `now` minus 312 hours and of `now`.
std::vector<cli::Flag> filterFlags();
std::vector<cli::Flag> filterFlagsAt(std::chrono::system_clock::time_point now);

// The two retention option flags: retention, at-account-level.
std::vector<cli::Flag> optionFlags();

// The compact filter body from the invoking command's own options: members
// sorted, "Start"/"End" only when not empty, "<", ">", "&" escaped.
[[nodiscard]] base::Result<std::string> bodyFilter(const cli::Context& context);

// The check of the "start" and "end" values of the invoking command with
// `validateFlags`: the first missing value's message, with its line end.
cli::MaybeFailure checkDates(cli::Context& context);

// A flag given without its value takes the next word as value; when `value`
// is the one-letter form of one of `flags`, returns the message
// "<name> is required. \n".
std::optional<std::string> validateFlags(std::string_view name,
                                         std::string_view value,
                                         const std::vector<cli::Flag>& flags);

}  // namespace plugin
