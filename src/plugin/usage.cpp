#include "plugin/commands.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

cli::Command UsageCommand() {
  return {.name = "usage",
          .usage = T("logging brimstore usage"),
          .action = NotAvailableYet,
          .hidden = true};
}

}  // namespace plugin
