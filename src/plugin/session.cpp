#include "plugin/commands.hpp"
#include "plugin/filter.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

cli::Command SessionCommand() {
  auto sub = [](std::string name, std::string_view usage, std::string args,
                std::vector<cli::Flag> flags) {
    cli::Command c;
    c.name = std::move(name);
    c.usage = T(usage);
    c.args_usage = std::move(args);
    c.flags = std::move(flags);
    c.action = NotAvailableYet;
    return c;
  };
  cli::Command group;
  group.name = "session";
  group.usage = T("manage sessions [Beta]");
  group.subcommands = {
      sub("create", "create a new session", "", filterFlags()),
      sub("show", "show the status of a single session", "<session id>", {}),
      sub("delete", "delete a session", "<session id>", {}),
      sub("list", "list active sessions and their IDs", "", {}),
  };
  return group;
}

}  // namespace plugin
