// `cf logging discard`: asks the service to drop the logs of a typed filter
// and shows its answer per item.

#include <string>

#include "platform/base/format.hpp"
#include "plugin/commands/commands.hpp"
#include "plugin/commands/filter.hpp"
#include "plugin/i18n.hpp"
#include "plugin/target.hpp"
#include "service/client/logging.hpp"
#include "service/client/util.hpp"
#include "service/timestamp.hpp"

namespace plugin {

cli::MaybeFailure LoggingDiscard(cli::Context& context) {
  // Discarding asks no confirmation: a date that is no date must stop here,
  // or it would go out as the zero date and discard everything since.
  for (const char* flag : {"start", "end"}) {
    const std::string value = context.String(flag);
    if (service::Timestamp date; date.Parse(value)) {
      return cli::Failure::Message(base::Format(
          T("%s date %q is not a valid date (YYYY-MM-DD)"), flag, value));
    }
  }
  const service::RangeTypeAccount filter = service::client::ReadFilter(context);
  service::client::LoggingClient client;
  client.Endpoint = GetEndpoint();
  client.Space = GetSpaceGuid();
  client.Token = GetToken();

  auto answer = client.EsDelete(filter);
  if (!answer) {
    return cli::Failure::Message(answer.error().message());
  }
  service::client::PrintJsonList({"Alias", "Type", "Status", "Message"},
                                 *answer, context.Out());
  return std::nullopt;
}

cli::Command DiscardCommand() {
  return {.name = "discard",
          .usage = T("discard logs"),
          .flags = filterFlags(),
          .action = LoggingDiscard,
          .hidden = true,
          .max_args = 0};
}

}  // namespace plugin
