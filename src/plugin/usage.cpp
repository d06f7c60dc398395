#include "plugin/commands.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

cli::Command UsageCommand() {
  cli::Command c;
  c.name = "usage";
  c.usage = T("logging brimstore usage");
  c.action = NotAvailableYet;
  c.hidden = true;
  return c;
}

}  // namespace plugin
