// `cf logging discard`: asks the service to drop the logs of a typed filter
// and shows its answer per item.

#include <iostream>

#include "plugin/commands.hpp"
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
    return cli::ErrorList{{answer.error().message()}};
  }
  service::client::PrintJsonList({"Alias", "Type", "Status", "Message"},
                                 *answer, std::cout);
  return std::nullopt;
}

}  // namespace plugin
