#pragma once
// Reading the service's JSON replies and showing them as text tables: one
// object as a name/value table, a list of objects with chosen columns, and
// the service's status lists (the objects under "LogStatus") as a ruled
// table. `Sprint` is the one rule that turns a decoded value into cell text.
// Printers write to the stream they are given (stdout in production);
// write errors are not reported.

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json_value.hpp"
#include "platform/base/reader.hpp"
#include "platform/base/result.hpp"

namespace plugin {

// Checks a decoded value against the form a caller expects and may rewrite
// it into that form (members of the wrong type made null, as Go's decoder
// leaves them unset). Returns the first mismatch as the decoding error.
using JsonShape = std::function<base::Error(nlohmann::json&)>;

// Reads `reader` to its end (without closing it) and decodes the bytes into
// `target`, every number as a double. A read error is returned unchanged, a
// decoding error as Go words it. Only when both succeed and `Debugging()` is
// on, the value is echoed as indented JSON and a line feed on `out`, the
// command's output.
[[nodiscard]] base::Error ReadJson(base::Reader& reader, nlohmann::json& target,
                                   const JsonShape& shape, std::ostream& out);

// As `ReadJson`, echoing to `echo` when it is not null instead of asking
// `Debugging()`.
[[nodiscard]] base::Error ReadJsonEcho(base::Reader& reader,
                                       nlohmann::json& target,
                                       const JsonShape& shape,
                                       std::ostream* echo);

// The form of a status reply: an object whose members are all lists of
// objects (nulls allowed at either level).
inline base::Error StatusShape(nlohmann::json& value) {
  return base::CheckObjectListMap(value);
}

// The form of a reply that is one object of any members; null is accepted
// too and stays null, as Go leaves a map unset for it.
base::Error ObjectShape(nlohmann::json& value);

// Go's decoding error for `value` met where a Go value of `go_type` was
// expected ("json: cannot unmarshal string into Go value of type ...").
base::Error UnmarshalTypeError(const nlohmann::json& value,
                               std::string_view go_type);

// Decodes `body` as a status reply and returns the list under "LogStatus"
// in `list` (an empty array when missing). A member of another form makes
// the error non-empty while the rest is still filled in. The debugging echo
// goes to `out`.
[[nodiscard]] base::Error StatusSlice(base::Reader& body, nlohmann::json& list,
                                      std::ostream& out);

// Member look-up and kind tests as the platform's JSON values offer them.
using base::KindOf;
using base::Member;
using Kind = base::JsonKind;

// The cell text of `value` (see `base::CellText`): an object as indented
// JSON, a number as `sep` then its integer part cut toward zero, null as
// "", anything else as its default text form followed by `sep`.
inline std::string Sprint(const nlohmann::json& value,
                          std::string_view sep = {}) {
  return base::CellText(value, sep);
}

// `name` as a row title: "_" made blanks, the first character and every
// one after a blank or an ASCII character other than a letter, digit or "_"
// upper-cased (access_token gives Access Token).
std::string TitleName(std::string_view name);

// `object` as a name/value table, rows in ascending order of the names.
void PrintJson(const nlohmann::json& object, std::ostream& out);

// The service's answer `text` as a one-row name/value table: Message and
// the text.
void PrintMessage(std::string text, std::ostream& out);

// `objects` (a list) as a table with one column per key, in order; the
// keys, translated, are the headers.
void PrintJsonList(const std::vector<std::string>& keys,
                   const nlohmann::json& objects, std::ostream& out);

// Reads the status list from `body` and prints it with
// `PrintJsonListDataByKey`. Returns the decoding error, or the error
// "No logs. \n" (translated) for an empty list; prints nothing then.
[[nodiscard]] base::Error PrintJsonListMessageByKey(
    base::Reader& body, const std::vector<std::string>& headers,
    const std::vector<std::string>& keys, std::ostream& out);

// `objects` as a ruled table under `headers` (used as given), one column per
// key, equal cells merged; nothing at all for an empty list.
void PrintJsonListDataByKey(const nlohmann::json& objects,
                            const std::vector<std::string>& headers,
                            const std::vector<std::string>& keys,
                            std::ostream& out);

}  // namespace plugin
