#pragma once
// A list of decoded JSON objects as a table: one row per object, one column
// per chosen member, each cell the member's cell text.

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace table {

// Renders `objects` under `headers` with the default options (wrapping on):
// for each element of `objects`, in order, a row whose cell i is the cell
// text of its member `keys[i]` (empty when the element is no object or
// lacks it). Anything but a list gives a table without rows.
void PrintObjects(std::vector<std::string> headers,
                  const std::vector<std::string>& keys,
                  const nlohmann::json& objects, std::ostream& out);

}  // namespace table
