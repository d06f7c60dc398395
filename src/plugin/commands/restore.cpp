#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/base/ascii.hpp"
#include "platform/base/status_text.hpp"
#include "plugin/commands/commands.hpp"
#include "plugin/commands/render.hpp"
#include "plugin/commands/request.hpp"
#include "plugin/i18n.hpp"

namespace plugin {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kListName = "RestoreStatus";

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
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (base::EqualFold(it.key(), kListName)) {
          found = it;
          break;
        }
      }
    }
    if (found != value.end()) {
      list = std::move(*found);
    }
  }
  if (!list.is_null() && !list.is_array()) {
    error = UnmarshalTypeError(list, "[]map[string]interface {}");
    list = nullptr;
  }
  if (list.is_array()) {
    for (Json& element : list) {
      if (!element.is_null() && !element.is_object()) {
        if (!error) {
          error = UnmarshalTypeError(element, "map[string]interface {}");
        }
        element = nullptr;
      }
    }
  }
  value = Json::object();
  value[std::string(kListName)] = std::move(list);
  return error;
}

}  // namespace

cli::MaybeFailure LoggingRestore(cli::Context& context) {
  if (context.Args().size() != 1) {
    return cli::Failure::Message(T("No session id specified"));
  }
  auto response = SendRequest("GET", "/v1/logging/logs/restore", std::nullopt,
                              {{"SESSIONID", context.Args().front()}});
  if (!response) {
    return cli::Failure::Message(response.error().message());
  }

  if (response->status_code != 200) {
    const std::string status = base::StatusText(response->status_code);
    auto text = base::ReadAll(*response->body);
    return cli::Failure::Messages(
        {status, text ? *text : text.error().message()});
  }

  Json answer;
  const base::Error error =
      ReadJson(*response->body, answer, restoreShape, context.Out());
  // A list that decoded in part is still shown, then the error.
  const Json& list = Member(answer, kListName);
  if (list.is_array() && !list.empty()) {
    PrintJsonListDataByKey(
        list,
        {T("SpaceId"), T("Date"), T("Types"), T("Total-Log-Count"),
         T("Restored-Log-Count"), T("Status")},
        {"SpaceId", "Start", "Types", "TotalLogCount", "RestoredLogCount",
         "Status"},
        context.Out());
  }
  if (error) {
    return cli::Failure::Line(error.message());
  }
  return std::nullopt;
}

cli::Command RestoreCommand() {
  return {.name = "restore",
          .usage = T("restore logs"),
          .args_usage = "<session id>",
          .action = LoggingRestore,
          .hidden = true,
          .max_args = 1};
}

}  // namespace plugin
