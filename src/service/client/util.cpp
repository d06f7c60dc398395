#include "service/client/util.hpp"

#include "platform/table/objects.hpp"

namespace service::client {

RangeTypeAccount ReadFilter(const cli::Context& context) {
  RangeTypeAccount filter;
  // A bad date leaves the zero date in its place; callers that send the
  // filter check the dates first.
  (void)filter.Start.Parse(context.String("start"));
  (void)filter.End.Parse(context.String("end"));
  filter.Type = context.String("type");
  filter.AtAccountLevel = context.Bool("at-account-level");
  return filter;
}

void PrintJsonList(const std::vector<std::string>& keys,
                   const nlohmann::json& objects, std::ostream& out) {
  if (!objects.is_array() || objects.empty()) {
    return;
  }
  table::PrintObjects(keys, keys, objects, out);
}

std::string Sprint(const nlohmann::json& value) {
  return base::CellText(value);
}

}  // namespace service::client
