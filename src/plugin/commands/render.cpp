/*
 * Reads JSON replies and draws them as text tables. A reply is read whole, decoded, brought into
 * the expected form by a shape check and, when debugging, echoed; `StatusSlice` then takes out the
 * status list. The printers draw one object as name/value rows or a list with one column per key.
 * On the status path the error is settled before a table is begun, so a bad reply prints no rows.
 */
#include "plugin/commands/render.hpp"

#include <utf8proc.h>

#include <ostream>
#include <string>

#include "platform/base/format.hpp"
#include "platform/base/json.hpp"
#include "platform/base/terminal_stream.hpp"
#include "platform/base/utf8.hpp"
#include "platform/table/objects.hpp"
#include "platform/table/table.hpp"
#include "platform/table/width.hpp"
#include "plugin/i18n.hpp"
#include "plugin/target.hpp"

namespace plugin {
namespace {

using Json = nlohmann::json;

// Go's word boundaries for title case.
bool isSeparator(char32_t rune) {
  // ASCII is decided by range alone: all but letters, digits and "_" separate words.
  if (rune <= 0x7F) {
    const bool word = (rune >= U'0' && rune <= U'9') ||
                      (rune >= U'a' && rune <= U'z') ||
                      (rune >= U'A' && rune <= U'Z') || rune == U'_';
    return !word;
  }
  // Beyond ASCII only blanks separate, so a dash or quote from there does not start a new word.
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(rune))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
      return false;
    default:
      return table::IsSpace(rune);
  }
}

}  // namespace

base::Error ReadJson(base::Reader& reader, Json& target, const JsonShape& shape,
                     std::ostream& out) {
  return ReadJsonEcho(reader, target, shape, Debugging() ? &out : nullptr);
}

base::Error ReadJsonEcho(base::Reader& reader, Json& target,
                         const JsonShape& shape, std::ostream* echo) {
  base::Result<std::string> bytes = base::ReadAll(reader);
  if (!bytes) {
    return bytes.error();
  }
  base::Error error = base::DecodeJson(*bytes, target);
  // The shape runs even after a decoding error, so that callers who go on with `target` find it in
  // the expected form; the decoding error, being first, is the one returned.
  if (shape) {
    base::Error mismatch = shape(target);
    if (!error) {
      error = std::move(mismatch);
    }
  }
  if (!error && echo != nullptr) {
    if (base::Result<std::string> text = base::MarshalIndent(target, "", " ")) {
      *echo << base::OutsideText{*text} << '\n';
    }
  }
  return error;
}

base::Error ObjectShape(Json& value) {
  if (value.is_null() || value.is_object()) {
    return base::Error();
  }
  // The error names the value's type, so it is made before the value is nulled.
  base::Error error = base::TypeMismatch(value, "map[string]interface {}");
  value = nullptr;
  return error;
}

base::Error UnmarshalTypeError(const Json& value, std::string_view go_type) {
  return base::TypeMismatch(value, go_type);
}

base::Error StatusSlice(base::Reader& body, Json& list, std::ostream& out) {
  Json value;
  base::Error error = ReadJson(body, value, StatusShape, out);
  const Json& found = Member(value, "LogStatus");
  // An array in either case, so callers may test `empty()` and loop without checking for null.
  list = found.is_array() ? found : Json::array();
  return error;
}

std::string TitleName(std::string_view name) {
  std::string title;
  // A blank before the start makes the first character a word start.
  char32_t previous = U' ';
  while (!name.empty()) {
    const base::DecodedRune d = base::DecodeRune(name);
    name.remove_prefix(static_cast<std::size_t>(d.size));
    const char32_t rune = d.rune == U'_' ? U' ' : d.rune;
    char32_t shown = rune;
    // The sharp s has no single title-case character, whatever the
    // library offers.
    if (isSeparator(previous) && rune != U'\u00df') {
      shown = static_cast<char32_t>(
          utf8proc_totitle(static_cast<utf8proc_int32_t>(rune)));
    }
    base::AppendRune(title, shown);
    // Holds the character after "_" became a blank, so the next one is raised. In x.y/z9a the y
    // and z follow separators; the a follows a digit and stays.
    previous = rune;
  }
  return title;
}

void PrintJson(const Json& object, std::ostream& out) {
  // Unwrapped, so nested objects keep the line breaks of their indented JSON.
  table::Table t({T("name"), T("value")}, table::Options{.wrap = false});
  if (object.is_object()) {
    // Sorted by the raw names, before translation and titling.
    for (const auto& [name, value] : object.items()) {
      t.Append({TitleName(T(name)), Sprint(value)});
    }
  }
  t.Render(out);
}

void PrintMessage(std::string text, std::ostream& out) {
  Json object = Json::object();
  object["message"] = std::move(text);
  PrintJson(object, out);
}

void PrintJsonList(const std::vector<std::string>& keys, const Json& objects,
                   std::ostream& out) {
  std::vector<std::string> headers;
  headers.reserve(keys.size());
  for (const std::string& key : keys) {
    headers.push_back(T(key));
  }
  // The raw keys find the members; only the headers are translated.
  table::PrintObjects(std::move(headers), keys, objects, out);
}

base::Error PrintJsonListMessageByKey(base::Reader& body,
                                      const std::vector<std::string>& headers,
                                      const std::vector<std::string>& keys,
                                      std::ostream& out) {
  Json list;
  // Rows that did decode are dropped here too: an error means no table.
  if (base::Error error = StatusSlice(body, list, out)) {
    return error;
  }
  if (list.empty()) {
    return base::Error(base::Format(T("No logs. \n")));
  }
  PrintJsonListDataByKey(list, headers, keys, out);
  return base::Error();
}

void PrintJsonListDataByKey(const Json& objects,
                            const std::vector<std::string>& headers,
                            const std::vector<std::string>& keys,
                            std::ostream& out) {
  if (!objects.is_array() || objects.empty()) {
    return;
  }
  table::Table t(headers, table::Options{.row_lines = true, .merge = true});
  // Counts rows: two neighbours with count 5 give "5" and " 5", which merging sees as different.
  std::size_t j = 0;
  for (const Json& object : objects) {
    std::vector<std::string> row;
    row.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // Neighbouring rows never look alike outside the first column, so
      // merging only ever joins that one; the blank stays invisible under
      // the alignment rules.
      const std::string_view sep = (j % 2 == 1 && i != 0) ? " " : "";
      row.push_back(Sprint(Member(object, keys[i]), sep));
    }
    t.Append(std::move(row));
    ++j;
  }
  t.Render(out);
}

}  // namespace plugin
