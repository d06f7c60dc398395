/*
 * Asks the server for the restore state of one session and prints it as a table. The reply is
 * decoded by ReadJson with restoreShape, which reduces it to the one list the table needs.
 * Decoding is lenient: an error is kept for the return value while the usable records are still
 * printed.
 */
#include <iostream>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/base/status_text.hpp"
#include "plugin/commands.hpp"
#include "plugin/i18n.hpp"
#include "plugin/render.hpp"
#include "plugin/request.hpp"

namespace plugin {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kListName = "RestoreStatus";

// Folds only the letters A to Z, so the result does not depend on the locale; other bytes must
// match exactly.
bool sameWordIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// The restore answer as a record holding only the restore list: the member
// is found whatever its letter case (the exact spelling first), its
// elements must be objects, and everything else is dropped, so a debugging
// echo shows the record as decoded.
base::Error restoreShape(Json& value) {
  base::Error error = ObjectShape(value);
  Json list;
  if (value.is_object()) {
    auto found = value.find(kListName);
    if (found == value.end()) {
      // The search stops at the first match, so if several spellings are present, the earliest in
      // the object's iteration order is taken.
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (sameWordIgnoringCase(it.key(), kListName)) {
          found = it;
          break;
        }
      }
    }
    if (found != value.end()) {
      list = std::move(*found);
    }
  }
  // A list of the wrong type is dropped whole, and its error replaces the one from ObjectShape.
  if (!list.is_null() && !list.is_array()) {
    error = UnmarshalTypeError(list, "[]map[string]interface {}");
    list = nullptr;
  }
  if (list.is_array()) {
    for (Json& element : list) {
      if (!element.is_null() && !element.is_object()) {
        // Only the first error is kept, but the loop goes on. A bad element becomes null in place,
        // so [{...}, 5, {...}] turns into [{...}, null, {...}].
        if (!error) {
          error = UnmarshalTypeError(element, "map[string]interface {}");
        }
        element = nullptr;
      }
    }
  }
  // The list was moved out above, so the old value can be overwritten. The member is added even
  // when no list was found; it is then null.
  value = Json::object();
  value[std::string(kListName)] = std::move(list);
  return error;
}

}  // namespace

cli::MaybeFailure LoggingRestore(cli::Context& context) {
  if (context.Args().size() != 1) {
    return cli::ExitError{T("No session id specified"), 1};
  }
  auto response = SendRequest("GET", "/v1/logging/logs/restore", std::nullopt,
                              {{"SESSIONID", context.Args().front()}});
  if (!response) {
    return cli::ErrorList{{response.error().message()}};
  }

  if (response->status_code != 200) {
    const std::string status = base::StatusText(response->status_code);
    auto text = base::ReadAll(*response->body);
    return cli::ErrorList{
        {status, text ? std::move(*text) : text.error().message()}};
  }

  Json answer;
  cli::MaybeFailure failure;
  // No early return here: the failure is kept while the list is examined below.
  if (const base::Error error =
          ReadJson(*response->body, answer, restoreShape)) {
    failure = cli::Tell(error.message());
  }
  // A list that decoded in part is still shown, after the error.
  const Json& list = Member(answer, kListName);
  if (list.is_array() && !list.empty()) {
    // Titles and keys pair up by position; the "Date" column is filled from the key "Start".
    PrintJsonListDataByKey(
        list,
        {T("SpaceId"), T("Date"), T("Types"), T("Total-Log-Count"),
         T("Restored-Log-Count"), T("Status")},
        {"SpaceId", "Start", "Types", "TotalLogCount", "RestoredLogCount",
         "Status"},
        std::cout);
  }
  return failure;
}

}  // namespace plugin
