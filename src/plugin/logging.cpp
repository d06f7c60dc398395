/*
 * Registers the logging commands with the main app and carries out the daily status query.
 * LoggingStatus turns the command's flags into a request body, checks the two dates, sends the
 * request and then prints either a table or the server's complaint. Errors are returned as values
 * rather than thrown, and an empty result means success. The filter flags are built afresh for
 * each command that takes them, so one command can extend its own list.
 */
#include <iostream>

#include "platform/base/format.hpp"
#include "platform/base/status_text.hpp"
#include "plugin/app.hpp"
#include "plugin/commands.hpp"
#include "plugin/filter.hpp"
#include "plugin/i18n.hpp"
#include "plugin/render.hpp"
#include "plugin/request.hpp"

namespace plugin {
namespace {

// The extra flag goes on a local copy, so delete and discard, which call filterFlags() themselves,
// do not get it.
std::vector<cli::Flag> statusFlags() {
  std::vector<cli::Flag> flags = filterFlags();
  flags.push_back(cli::BoolFlag{
      "list-type-detail, l", T("list the subtotal of log types for each day")});
  return flags;
}

}  // namespace

// Shared action for the session and quota subcommands. It ignores its context and fails with code
// 1, so it can stand in for any action that has the same signature.
cli::MaybeFailure NotAvailableYet(cli::Context& /*context*/) {
  return cli::ExitError{"This command is not available yet.", 1};
}

void RegisterLoggingCommands() {
  std::vector<cli::Command> commands;
  commands.push_back({.name = "auth",
                      .usage = T("get a logging token for sending logs"),
                      .action = LoggingLogin});
  commands.push_back(SessionCommand());
  commands.push_back(
      {.name = "download",
       .usage = T("download logs [Beta]"),
       .args_usage = "<session id>",
       .flags = {cli::StringFlag{"output, o", T("output file"), "-"}},
       .action = LoggingDownload});
  commands.push_back(
      {.name = "status",
       .usage = T("show the count, size, and type of logs per day"),
       .flags = statusFlags(),
       .action = LoggingStatus});
  commands.push_back({.name = "restore",
                      .usage = T("restore logs"),
                      .args_usage = "<session id>",
                      .action = LoggingRestore,
                      .hidden = true});
  commands.push_back(UsageCommand());
  commands.push_back({.name = "option",
                      .usage = T("logging options such as log retention"),
                      .flags = optionFlags(),
                      .action = LoggingOption});
  commands.push_back({.name = "discard",
                      .usage = T("discard logs"),
                      .flags = filterFlags(),
                      .action = LoggingDiscard,
                      .hidden = true});
  commands.push_back(
      {.name = "delete",
       .usage = T("delete retained logs from Velor Object Storage"),
       .flags = filterFlags(),
       .action = LoggingDelete});
  MainAppCommandsAppend(std::move(commands));
}

cli::MaybeFailure LoggingStatus(cli::Context& context) {
  auto body = bodyFilter(context);
  if (!body) {
    return cli::Tell(body.error().message());
  }
  // The start date is checked before the end date, and the first bad one stops the command before
  // any request is built.
  for (auto [name, flag] :
       {std::pair{"date start", "start"}, std::pair{"date end", "end"}}) {
    if (auto failure =
            validateFlags(name, context.String(flag), filterFlags())) {
      std::cerr << std::get<cli::ExitError>(*failure).message;
      return failure;
    }
  }

  const bool by_type = context.Bool("list-type-detail");
  std::string path = "/v1/logging/logs";
  if (by_type) {
    path += "?listType=true";
  }
  auto request = NewRequest("GET", path, *body);
  if (!request) {
    return cli::Tell(request.error().message());
  }
  auto response = DoRequest(*request);
  if (!response) {
    return cli::Tell(response.error().message());
  }

  if (response->status_code == 200) {
    // Headers and keys are matched by position, so both lists must keep the same length and order.
    // Only the fourth column depends on the flag: with it the key is "Type", without it
    // "TypesInStr". Headers are translated, but keys must stay as the JSON spells them.
    std::vector<std::string> headers = {T("Date"), T("Count"), T("Size"),
                                        by_type ? T("Type") : T("Types"),
                                        T("Searchable")};
    std::vector<std::string> keys = {
        "Date", "Count", "Size", by_type ? "Type" : "TypesInStr", "Searchable"};
    if (auto error = PrintJsonListMessageByKey(*response->body, headers, keys,
                                               std::cout)) {
      return cli::Tell(error.message());
    }
    return std::nullopt;
  }

  std::string status = base::StatusText(response->status_code);
  auto text = base::ReadAll(*response->body);
  if (!text) {
    // If the error body cannot be read, the read error takes its place, so the status is still
    // reported.
    std::string message =
        base::Format("%v, %v", status, text.error().message()) + "\n";
    return cli::Tell(message);
  }
  // The two halves are translated separately and joined before formatting; both placeholders are
  // in the first. With the reply "no", the text reads "... server is no", a line break, then ",
  // check your role ...".
  std::string message =
      base::Format(T("%v, error from loggingapi server is %v,") +
                       T(" check your role of the space or try again later.\n"),
                   status, *text + "\n");
  return cli::Tell(message);
}

}  // namespace plugin
