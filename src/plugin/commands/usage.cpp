#include "plugin/commands/commands.hpp"
#include "plugin/commands/render.hpp"
#include "plugin/commands/request.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

cli::MaybeFailure LoggingUsage(cli::Context& context) {
  auto response = SendRequest("GET", "/v1/logging/logs/usage");
  if (!response) {
    return cli::Failure::Message(response.error().message());
  }
  // The status is not looked at: an error reply ends in the decoding error
  // or the empty-list message, whichever its body gives.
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
          .hidden = true};
}

}  // namespace plugin
