/*
 * Builds the JSON text by hand in a fixed member order; only Type can hold characters that need
 * escaping.
 */
#include "service/filter.hpp"

#include "platform/base/json.hpp"

namespace service {

std::string RangeTypeAccount::String() const {
  std::string text =
      "{\"Start\":" + Start.MarshalJSON() + ",\"End\":" + End.MarshalJSON();
  if (!Type.empty()) {
    text += ",\"Type\":" + base::QuoteJson(Type);
  }
  if (AtAccountLevel) {
    text += ",\"AtAccountLevel\":true";
  }
  return text + "}";
}

}  // namespace service
