#include "plugin/app.hpp"
#include "plugin/commands.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

void RegisterStreamCommands() {
  cli::Command c;
  c.name = "stream";
  c.usage = T("stream logs [Beta]");
  c.args_usage = "<session id>";
  c.flags = {cli::StringFlag{"output, o", T("output file"), "-"},
             cli::BoolFlag{"gzip", T("gzip compressed stream")}};
  c.action = NotAvailableYet;
  c.hidden = true;
  MainAppCommandsAppend({std::move(c)});
}

}  // namespace plugin
