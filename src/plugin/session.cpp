/*
 * Describes the session command and its four subcommands, create, show, delete and list. Each runs
 * NotAvailableYet, so they appear with their usage texts but fail when called. Only create takes
 * the filter flags; show and delete name a session id as their argument.
 */
#include "plugin/commands.hpp"
#include "plugin/filter.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

cli::Command SessionCommand() {
  return {.name = "session",
          .usage = T("manage sessions [Beta]"),
          .subcommands = {
              {.name = "create",
               .usage = T("create a new session"),
               .flags = filterFlags(),
               .action = NotAvailableYet},
              {.name = "show",
               .usage = T("show the status of a single session"),
               .args_usage = "<session id>",
               .action = NotAvailableYet},
              {.name = "delete",
               .usage = T("delete a session"),
               .args_usage = "<session id>",
               .action = NotAvailableYet},
              {.name = "list",
               .usage = T("list active sessions and their IDs"),
               .action = NotAvailableYet},
          }};
}

}  // namespace plugin
