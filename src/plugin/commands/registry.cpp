/*
 * Calls each command's factory and hands the results to the app in three appends, so the quota and
 * stream groups follow the rest.
 */
#include "plugin/commands/registry.hpp"

#include "plugin/app.hpp"
#include "plugin/commands/commands.hpp"

namespace plugin {

void RegisterCommands() {
  MainAppCommandsAppend({
      AuthCommand(),
      SessionCommand(),
      DownloadCommand(),
      StatusCommand(),
      RestoreCommand(),
      UsageCommand(),
      OptionCommand(),
      DiscardCommand(),
      DeleteCommand(),
  });
  MainAppCommandsAppend({QuotaCommand()});
  MainAppCommandsAppend({StreamCommand()});
}

}  // namespace plugin
