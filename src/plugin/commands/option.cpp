#include <cstdint>
#include <string>

#include "platform/base/reader.hpp"
#include "platform/base/status_text.hpp"
#include "plugin/commands/commands.hpp"
#include "plugin/commands/filter.hpp"
#include "plugin/commands/refusal.hpp"
#include "plugin/commands/render.hpp"
#include "plugin/commands/request.hpp"
#include "plugin/i18n.hpp"

namespace plugin {
namespace {

// The compact body with its members in byte order. Written here rather than
// through the JSON encoder, which holds every number as a double and would
// round retention values beyond 2^53 instead of sending them as typed.
std::string optionBody(bool account_level, const int64_t* retention) {
  std::string body = "{\"AtAccountLevel\":";
  body += account_level ? "true" : "false";
  if (retention != nullptr) {
    body += ",\"Retention\":" + std::to_string(*retention);
  }
  body += '}';
  return body;
}

}  // namespace

cli::MaybeFailure LoggingOption(cli::Context& context) {
  // Only a value the user typed changes the setting; the flag's default
  // must never overwrite what the service holds.
  const bool setting = context.IsSet("retention");
  const int64_t retention = context.Int64("retention");
  const std::string body = optionBody(context.Bool("at-account-level"),
                                      setting ? &retention : nullptr);

  auto response =
      SendRequest(setting ? "PUT" : "GET", "/v1/logging/logs/retention", body);
  if (!response) {
    return cli::Failure::Line(response.error().message());
  }
  if (response->status_code != 200) {
    return cli::Failure::Message(Refusal(*response));
  }
  // A reply cut short is a failed exchange, told like one: after a change
  // the user must not be left guessing whether it was made.
  auto text = base::ReadAll(*response->body);
  if (!text) {
    return cli::Failure::Line(text.error().message());
  }
  base::StringReader reply(std::move(*text));
  if (base::Error error =
          PrintJsonListMessageByKey(reply, {T("SpaceId"), T("retention")},
                                    {"SpaceId", "retention"}, context.Out())) {
    return cli::Failure::Silent();
  }
  return std::nullopt;
}

cli::Command OptionCommand() {
  return {.name = "option",
          .usage = T("logging options such as log retention"),
          .flags = optionFlags(),
          .action = LoggingOption,
          .max_args = 0};
}

}  // namespace plugin
