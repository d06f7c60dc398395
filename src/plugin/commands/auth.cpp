// `cf logging auth`: what a user needs to ship logs to the service from
// elsewhere, shown as a name/value table.

#include "platform/base/format.hpp"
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
  // The table still shows what is known; the row of a token that could not
  // be had stays empty, and the failure says why.
  auto token = client.GetLoggingToken();
  shown["logging_token"] = token ? *token : std::string();
  PrintJson(shown, context.Out());
  if (!token) {
    return cli::Failure::Message(base::Format(
        T("could not get a logging token: %v"), token.error().message()));
  }
  return std::nullopt;
}

cli::Command AuthCommand() {
  return {.name = "auth",
          .usage = T("get a logging token for sending logs"),
          .action = LoggingLogin,
          .max_args = 0};
}

}  // namespace plugin
