// `cf logging status`: the count, size and types of the logs per day.

#include <string>
#include <utility>
#include <vector>

#include "platform/base/format.hpp"
#include "platform/base/status_text.hpp"
#include "plugin/commands/commands.hpp"
#include "plugin/commands/filter.hpp"
#include "plugin/commands/render.hpp"
#include "plugin/commands/request.hpp"
#include "plugin/i18n.hpp"

namespace plugin {
namespace {

// The list is built afresh on each call, so its usage text is in the language `T` is bound to at
// that moment.
std::vector<cli::Flag> statusFlags() {
  std::vector<cli::Flag> flags = filterFlags();
  flags.push_back(cli::BoolFlag{
      "list-type-detail, l", T("list the subtotal of log types for each day")});
  return flags;
}

}  // namespace

// Nothing is sent until the filter and the request have both been built; the first step that fails
// ends the command with its own message.
cli::MaybeFailure LoggingStatus(cli::Context& context) {
  auto body = bodyFilter(context);
  if (!body) {
    return cli::Failure::Line(body.error().message());
  }

  const bool by_type = context.Bool("list-type-detail");
  std::string path = "/v1/logging/logs";
  if (by_type) {
    path += "?listType=true";
  }
  auto request = NewRequest("GET", path, *body);
  if (!request) {
    return cli::Failure::Line(request.error().message());
  }
  auto response = DoRequest(*request);
  if (!response) {
    return cli::Failure::Line(response.error().message());
  }

  if (response->status_code == 200) {
    // Headers and keys pair up by position, so a column added to one list needs its partner at the
    // same place in the other. The flag changes only the fourth column: `Types` shows
    // `TypesInStr`, `Type` shows `Type`.
    std::vector<std::string> headers = {T("Date"), T("Count"), T("Size"),
                                        by_type ? T("Type") : T("Types"),
                                        T("Searchable")};
    std::vector<std::string> keys = {
        "Date", "Count", "Size", by_type ? "Type" : "TypesInStr", "Searchable"};
    if (auto error = PrintJsonListMessageByKey(*response->body, headers, keys,
                                               context.Out())) {
      return cli::Failure::Line(error.message());
    }
    return std::nullopt;
  }

  std::string status = base::StatusText(response->status_code);
  // A refusal whose body cannot be read still names its status, followed by the read error.
  auto text = base::ReadAll(*response->body);
  if (!text) {
    return cli::Failure::Message(
        base::Format("%v, %v", status, text.error().message()));
  }
  // A body that ends its own line keeps the message on that one line.
  std::string_view shown = *text;
  // A body of "denied\r\n" is shown as "denied, check your role"; a bare "denied" gets a line
  // feed, so the comma starts the next line.
  const bool own_end = shown.ends_with('\n');
  while (shown.ends_with('\n') || shown.ends_with('\r')) {
    shown.remove_suffix(1);
  }
  return cli::Failure::Line(
      base::Format(T("%v, error from loggingapi server is %v,") +
                       T(" check your role of the space or try again later.\n"),
                   status, own_end ? std::string(shown) : *text + "\n"));
}

cli::Command StatusCommand() {
  return {.name = "status",
          .usage = T("show the count, size, and type of logs per day"),
          .flags = statusFlags(),
          .action = LoggingStatus,
          .max_args = 0,
          .check = checkDates};
}

}  // namespace plugin
