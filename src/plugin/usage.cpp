#include <iostream>

#include "plugin/commands.hpp"
#include "plugin/i18n.hpp"
#include "plugin/render.hpp"
#include "plugin/request.hpp"

namespace plugin {

cli::Command UsageCommand() {
  return {.name = "usage",
          .usage = T("logging brimstore usage"),
          .action = LoggingUsage,
          .hidden = true};
}

cli::MaybeFailure LoggingUsage(cli::Context& /*context*/) {
  auto response = SendRequest("GET", "/v1/logging/logs/usage");
  if (!response) {
    return cli::ErrorList{{response.error().message()}};
  }
  // The status is not looked at: an error reply ends in the decoding error
  // or the empty-list message, whichever its body gives.
  if (base::Error error = PrintJsonListMessageByKey(
          *response->body,
          {T("SpaceId"), T("Total-Event-Number"), T("Total-Size-In-Gzip"),
           T("Total-Size")},
          {"SpaceId", "TotalEventNumber", "TotalSizeInGzip", "TotalSize"},
          std::cout)) {
    return cli::ErrorList{{error.message()}};
  }
  return std::nullopt;
}

}  // namespace plugin
