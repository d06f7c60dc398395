#pragma once
// Reading values that `DecodeJson` produced, the way the service's replies
// are shown and checked: member look-up, kind tests, the text of a table
// cell, and the check that a reply has the form of a map of object lists.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace base {

// The member `key` of `object`, or null when `object` is no object or lacks
// it.
const nlohmann::json& Member(const nlohmann::json& object,
                             std::string_view key);

enum class JsonKind { kObject, kList, kString, kNumber, kBoolean };

// True when `value` is present (not null) and of `kind`.
bool KindOf(const nlohmann::json& value, JsonKind kind);

// The cell text of `value`: an object as indented JSON (one blank per
// level; empty if it cannot be encoded), a number as `sep` then its integer
// part cut toward zero, null as "", anything else as its default text
// form followed by `sep`.
std::string CellText(const nlohmann::json& value, std::string_view sep = {});

// The decoder's complaint that `value` cannot be stored in a value of
// `type`: "json: cannot unmarshal string into Go value of type int".
Error TypeMismatch(const nlohmann::json& value, std::string_view type);

// Checks that `value` has the form of a map from names to lists of objects
// (nulls allowed at either level), as a decoder into that type would see
// it. Members of the wrong form are made null, as such a decoder leaves
// them unset, and the first mismatch is returned in the decoder's words.
Error CheckObjectListMap(nlohmann::json& value);

}  // namespace base
