// `cf logging discard`: asks the service to drop the logs of a typed filter
// and shows its answer per item.

#include "plugin/commands/commands.hpp"
#include "plugin/commands/filter.hpp"
#include "plugin/i18n.hpp"
#include "plugin/target.hpp"
#include "service/client/logging.hpp"
#include "service/client/util.hpp"

namespace plugin {

cli::MaybeFailure LoggingDiscard(cli::Context& context) {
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
          .hidden = true};
}

}  // namespace plugin
