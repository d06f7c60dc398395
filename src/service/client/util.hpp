#pragma once
// What the commands built on the service client need around its calls:
// the typed filter from a command's flags, and the answer's objects shown
// as a table on the terminal.

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/json_value.hpp"
#include "platform/cli/app.hpp"
#include "service/filter.hpp"

namespace service::client {

// The filter of the flags "start", "end", "type" and "at-account-level" of
// `context`. A date that does not parse, an empty one included, stays the
// zero time; nothing is required or checked.
RangeTypeAccount ReadFilter(const cli::Context& context);

// `objects` as a table, one column per key with the keys as headers (not
// translated), wrapping on. An empty list prints nothing at all.
void PrintJsonList(const std::vector<std::string>& keys,
                   const nlohmann::json& objects, std::ostream& out);

// The cell text of `value`, without separator (see `base::CellText`).
std::string Sprint(const nlohmann::json& value);

using base::JsonKind;
using base::KindOf;

}  // namespace service::client
