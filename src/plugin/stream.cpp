#include "plugin/app.hpp"
#include "plugin/commands.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

void RegisterStreamCommands() {
  MainAppCommandsAppend(
      {{.name = "stream",
        .usage = T("stream logs [Beta]"),
        .args_usage = "<session id>",
        .flags = {cli::StringFlag{"output, o", T("output file"), "-"},
                  cli::BoolFlag{"gzip", T("gzip compressed stream")}},
        .action = NotAvailableYet,
        .hidden = true}});
}

}  // namespace plugin
