/*
 * Adds a quota command, marked hidden, whose single usage subcommand runs NotAvailableYet, so
 * calling it fails with a fixed message and sends no request.
 */
#include "plugin/app.hpp"
#include "plugin/commands.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

void RegisterQuotaCommands() {
  MainAppCommandsAppend({{.name = "quota",
                          .usage = T("logging quota"),
                          .subcommands = {{.name = "usage",
                                           .usage = T("logging quota usage"),
                                           .action = NotAvailableYet}},
                          .hidden = true}});
}

}  // namespace plugin
