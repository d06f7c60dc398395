#pragma once
// JSON as the Go programs on the other side of every wire read and write it.
// Decoding keeps Go's rules (every number a float64, invalid UTF-8 and lone
// surrogates turned into U+FFFD, nesting limited to 10000, Go's error texts);
// encoding gives the bytes Go's encoder would: members in ascending byte
// order, "<", ">", "&", U+2028 and U+2029 escaped, Go's number forms.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace base {

// Decodes `text` into `target`. A syntax error leaves `target` untouched; a
// number out of float64 range is stored as null and reported after the rest
// has been decoded, as Go does. Numbers are always stored as floating-point
// values.
[[nodiscard]] Error DecodeJson(std::string_view text, nlohmann::json& target);

// The compact encoding of `value`. Fails only for NaN or infinite numbers
// and for value kinds JSON has no form for.
[[nodiscard]] Result<std::string> Marshal(const nlohmann::json& value);

// As `Marshal`, then laid out one element per line: each line after the
// first starts with `prefix` and one `indent` per level; empty objects and
// lists stay "{}" and "[]".
[[nodiscard]] Result<std::string> MarshalIndent(const nlohmann::json& value,
                                                std::string_view prefix,
                                                std::string_view indent);

// `text` as a JSON string literal, quotes included, with Go's escapes.
std::string QuoteJson(std::string_view text);

// Go's default text form (%v) of a decoded value: strings unchanged,
// numbers as float64, null as <nil>, lists as [a b], objects as
// map[k:v k:v] with keys in ascending order.
std::string ValueText(const nlohmann::json& value);

}  // namespace base
