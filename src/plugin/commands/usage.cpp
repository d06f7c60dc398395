/*
 * Fetches the usage figures with a single request that carries no filter and prints them as a
 * table, turning a failed request, a status other than 200 or an unreadable list into the
 * command's failure message.
 */
#include "plugin/commands/commands.hpp"
#include "plugin/commands/refusal.hpp"
#include "plugin/commands/render.hpp"
#include "plugin/commands/request.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

cli::MaybeFailure LoggingUsage(cli::Context& context) {
  auto response = SendRequest("GET", "/v1/logging/logs/usage");
  if (!response) {
    return cli::Failure::Message(response.error().message());
  }
  if (response->status_code != 200) {
    return cli::Failure::Message(Refusal(*response));
  }
  // Headers and keys pair up by position; only the headers are translated, since the keys must
  // match the names in the reply.
  if (base::Error error = PrintJsonListMessageByKey(
          *response->body,
          {T("SpaceId"), T("Total-Event-Number"), T("Total-Size-In-Gzip"),
           T("Total-Size")},
          {"SpaceId", "TotalEventNumber", "TotalSizeInGzip", "TotalSize"},
          context.Out())) {
    return cli::Failure::Message(error.message());
  }
  return std::nullopt;
}

cli::Command UsageCommand() {
  return {.name = "usage",
          .usage = T("logging brimstore usage"),
          .action = LoggingUsage,
          .hidden = true,
          .max_args = 0};
}

}  // namespace plugin
