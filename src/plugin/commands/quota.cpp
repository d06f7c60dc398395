#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/base/format.hpp"
#include "plugin/commands/commands.hpp"
#include "plugin/commands/refusal.hpp"
#include "plugin/commands/render.hpp"
#include "plugin/commands/request.hpp"
#include "plugin/i18n.hpp"

namespace plugin {
namespace {

using Json = nlohmann::json;

constexpr std::array<const char*, 7> kFields = {
    "Dashboard", "Session",  "Restore", "Backup",
    "Stream",    "Download", "Ingest"};

// Checks the member `name` of the decoded reply; a missing member is fine
// (its row stays empty). Returns the one line that says what is wrong.
base::Error checkMember(const Json& reply, const char* name) {
  if (!reply.is_object() || !reply.contains(name)) {
    return base::Error();
  }
  const Json& member = reply.at(name);
  if (!member.is_object()) {
    return base::Error(
        base::Format(T("quota reply: %q is not an object"), name));
  }
  for (const char* field : kFields) {
    if (!KindOf(Member(member, field), Kind::kNumber)) {
      return base::Error(
          base::Format(T("quota reply: %q has no number %q"), name, field));
    }
  }
  return base::Error();
}

// The row for the member `name`: its label and its seven numbers, or
// nothing at all when the reply lacks it.
Json row(const Json& reply, const char* name) {
  Json cells = Json::object();
  const Json& member = Member(reply, name);
  if (member.is_object()) {
    cells["Type"] = name;
    for (const char* field : kFields) {
      cells[field] = member.at(field);
    }
  }
  return cells;
}

}  // namespace

cli::MaybeFailure ShowQuotaUsage(cli::Context& context) {
  auto response = SendRequest("GET", "/v1/logging/quota");
  if (!response) {
    return cli::Failure::Message(response.error().message());
  }
  if (response->status_code != 200) {
    return cli::Failure::Message(Refusal(*response));
  }
  Json reply;
  const base::Error undecoded =
      ReadJson(*response->body, reply, ObjectShape, context.Out());
  // Rows are never drawn from a member of the wrong form: an empty or
  // partial row would pass for real figures.
  for (const char* name : {"Quota", "Usage"}) {
    if (base::Error wrong = checkMember(reply, name)) {
      return cli::Failure::Message(wrong.message());
    }
  }
  PrintJsonList({"Type", "Dashboard", "Session", "Restore", "Backup", "Stream",
                 "Download", "Ingest"},
                Json::array({row(reply, "Quota"), row(reply, "Usage")}),
                context.Out());
  if (undecoded) {
    return cli::Failure::Message(undecoded.message());
  }
  return std::nullopt;
}

cli::Command QuotaCommand() {
  return {.name = "quota",
          .usage = T("logging quota"),
          .subcommands = {{.name = "usage",
                           .usage = T("logging quota usage"),
                           .action = ShowQuotaUsage,
                           .max_args = 0}},
          .hidden = true};
}

}  // namespace plugin
