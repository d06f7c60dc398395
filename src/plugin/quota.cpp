#include "plugin/app.hpp"
#include "plugin/commands.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

void RegisterQuotaCommands() {
  cli::Command usage;
  usage.name = "usage";
  usage.usage = T("logging quota usage");
  usage.action = NotAvailableYet;

  cli::Command group;
  group.name = "quota";
  group.usage = T("logging quota");
  group.hidden = true;
  group.subcommands.push_back(std::move(usage));
  MainAppCommandsAppend({std::move(group)});
}

}  // namespace plugin
