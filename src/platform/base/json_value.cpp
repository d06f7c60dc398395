/*
 * Reads decoded JSON leniently: a look-up in the wrong kind of value gives null instead of
 * failing, and a cell is rendered by kind, objects through MarshalIndent and strings, booleans and
 * arrays through ValueText. CheckObjectListMap repairs a reply in place and words its complaint
 * through TypeMismatch, which names kinds as Go's decoder does.
 */
#include "platform/base/json_value.hpp"

#include <cmath>
#include <cstdint>

#include "platform/base/format.hpp"
#include "platform/base/json.hpp"

namespace base {
namespace {

using Json = nlohmann::json;

// The word Go's decoder uses for the JSON value it could not store.
std::string goKind(const Json& value) {
  // The number types share the default. Null would land there too, so CheckObjectListMap passes
  // nulls by before it words a mismatch.
  switch (value.type()) {
    case Json::value_t::object:
      return "object";
    case Json::value_t::array:
      return "array";
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    default:
      return "number";
  }
}

// The integer part of `number`, cut toward zero, in decimal. Beyond the
// 64-bit range the exact digits are written rather than a wrapped value.
std::string integerPart(double number) {
  const double whole = std::trunc(number);
  // Also catches -0.5, whose truncation is negative zero, so no sign is printed.
  if (whole == 0) {
    return "0";
  }
  // The bound lies just under 2^63, about 9.223e18, so the cast cannot overflow.
  if (std::fabs(whole) < 9.2e18) {
    return Format("%d", static_cast<std::int64_t>(whole));
  }
  return FormatFloat(whole, 'f', 0);
}

}  // namespace

Error TypeMismatch(const Json& value, std::string_view type) {
  return Error("json: cannot unmarshal " + goKind(value) +
               " into Go value of type " + std::string(type));
}

const Json& Member(const Json& object, std::string_view key) {
  // Allocated once and not freed, so references to it stay valid even while other statics are
  // destroyed at exit.
  static const Json* const kNull = new Json();
  if (!object.is_object()) {
    return *kNull;
  }
  const auto it = object.find(key);
  return it == object.end() ? *kNull : *it;
}

bool KindOf(const Json& value, JsonKind kind) {
  switch (kind) {
    case JsonKind::kObject:
      return value.is_object();
    case JsonKind::kList:
      return value.is_array();
    case JsonKind::kString:
      return value.is_string();
    case JsonKind::kNumber:
      return value.is_number();
    case JsonKind::kBoolean:
      return value.is_boolean();
  }
  return false;
}

std::string CellText(const Json& value, std::string_view sep) {
  switch (value.type()) {
    case Json::value_t::object:
      return MarshalIndent(value, "", " ").value_or(std::string());
    case Json::value_t::number_float:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      // The separator leads here but trails for text: with "|", 12.9 gives "|12" and the string ab
      // gives "ab|".
      return std::string(sep) + integerPart(value.get<double>());
    case Json::value_t::string:
    case Json::value_t::boolean:
    case Json::value_t::array:
      return ValueText(value) + std::string(sep);
    default:
      return "";
  }
}

Error CheckObjectListMap(Json& value) {
  if (value.is_null()) {
    return Error();
  }
  if (!value.is_object()) {
    // Worded before the value is overwritten, because goKind reads its type.
    Error error = TypeMismatch(value, "map[string][]map[string]interface {}");
    value = nullptr;
    return error;
  }
  Error first;
  const auto keep = [&](Error error) {
    if (!first) {
      first = std::move(error);
    }
  };
  // The loop goes on after a mismatch so that later wrong parts are cleared too:
  // {"a":[1,{}],"b":"x"} becomes {"a":[null,{}],"b":null}, and the error returned is the one for
  // the number.
  for (auto& [name, member] : value.items()) {
    if (member.is_null()) {
      continue;
    }
    if (!member.is_array()) {
      keep(TypeMismatch(member, "[]map[string]interface {}"));
      member = nullptr;
      continue;
    }
    for (Json& element : member) {
      if (!element.is_null() && !element.is_object()) {
        keep(TypeMismatch(element, "map[string]interface {}"));
        element = nullptr;
      }
    }
  }
  return first;
}

}  // namespace base
