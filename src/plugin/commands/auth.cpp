// `cf logging auth`: what a user needs to ship logs to the service from
// elsewhere, shown as a name/value table.

#include "plugin/commands/commands.hpp"
#include "plugin/commands/render.hpp"
#include "plugin/i18n.hpp"
#include "plugin/target.hpp"
#include "service/client/logging.hpp"

namespace plugin {

cli::MaybeFailure LoggingLogin(cli::Context& context) {
  service::client::LoggingClient client;
  client.Space = GetSpaceGuid();
  client.Endpoint = GetEndpoint();
  client.Token = GetToken();

  nlohmann::json shown = nlohmann::json::object();
  // The access token is never shown: the user gets the shell expression
  // that fetches a fresh one from cf.
  shown["access_token"] = "$(cf oauth-token|cut -d' ' -f2)";
  shown["organization_id"] = GetOrgGuid();
  shown["space_id"] = client.Space;
  // The user asked for this token; a failure only empties the row.
  shown["logging_token"] = client.GetLoggingToken();
  PrintJson(shown, context.Out());
  return std::nullopt;
}

cli::Command AuthCommand() {
  return {.name = "auth",
          .usage = T("get a logging token for sending logs"),
          .action = LoggingLogin};
}

}  // namespace plugin
