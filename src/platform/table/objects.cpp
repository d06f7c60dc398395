/*
 * Turns a JSON list into table rows by looking up the same keys in each element, then leaves
 * layout and output to Table.
 */
#include "platform/table/objects.hpp"

#include "platform/base/json_value.hpp"
#include "platform/table/table.hpp"

namespace table {

void PrintObjects(std::vector<std::string> headers,
                  const std::vector<std::string>& keys,
                  const nlohmann::json& objects, std::ostream& out) {
  Table t(std::move(headers));
  if (objects.is_array()) {
    for (const nlohmann::json& object : objects) {
      std::vector<std::string> row;
      row.reserve(keys.size());
      for (const std::string& key : keys) {
        // Exactly one cell is added per key, even for a missing member, so later cells keep their
        // column.
        row.push_back(base::CellText(base::Member(object, key)));
      }
      t.Append(std::move(row));
    }
  }
  t.Render(out);
}

}  // namespace table
