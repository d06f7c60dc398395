#include <nlohmann/json.hpp>

#include "platform/base/format.hpp"
#include "platform/base/reader.hpp"
#include "platform/base/status_text.hpp"
#include "platform/base/terminal_stream.hpp"
#include "platform/cli/answer.hpp"
#include "plugin/commands/commands.hpp"
#include "plugin/commands/filter.hpp"
#include "plugin/commands/render.hpp"
#include "plugin/commands/request.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

cli::MaybeFailure LoggingDelete(cli::Context& context) {
  // One body for both requests: the deletion must cover exactly what the
  // preview showed the user.
  auto body = bodyFilter(context);
  if (!body) {
    return cli::Failure::Silent();
  }
  auto previewed = SendRequest("GET", "/v1/logging/logs/spaces", *body);
  if (!previewed) {
    return cli::Failure::Message(previewed.error().message());
  }
  // A preview that did not arrive whole failed as a request does: asking
  // to confirm a permanent deletion without saying why nothing is shown
  // would let a broken connection pass for an empty preview.
  auto preview = base::ReadAll(*previewed->body);
  if (!preview) {
    return cli::Failure::Message(preview.error().message());
  }

  context.Out()
      << base::Format(
             "About to permanently delete logs! start:%s, end:%s, "
             "type:%s, at-account-level:%s",
             context.String("start"), context.String("end"),
             context.String("type"), context.String("at-account-level"))
      << '\n'
      << "You are about to delete the following logs in the spaces!\n";
  nlohmann::json spaces;
  base::StringReader preview_reader(std::move(*preview));
  const base::Error unreadable =
      ReadJson(preview_reader, spaces, ObjectShape, context.Out());
  if (!unreadable) {
    PrintJson(spaces, context.Out());
  }
  context.Out() << "Are you sure? [y/n]" << std::flush;

  const std::string answer = cli::ReadWord(context.In());
  // A typed answer ends its line on a terminal; one from a pipe, or the end
  // of the input, does not, and what follows must not join the prompt.
  if (!base::IsTerminal(context.In()) || context.In().eof()) {
    context.Out() << '\n';
  }
  if (!cli::Confirms(answer)) {
    context.Out() << T("Nothing was deleted.") << '\n' << std::flush;
    if (unreadable) {
      return cli::Failure::Silent();
    }
    return std::nullopt;
  }

  auto deleted = SendRequest("DELETE", "/v1/logging/logs", *body);
  if (!deleted) {
    return cli::Failure::Message(deleted.error().message());
  }
  auto text = base::ReadAll(*deleted->body);
  if (deleted->status_code != 200) {
    const std::string status = base::StatusText(deleted->status_code);
    if (!text) {
      return cli::Failure::Line(status);
    }
    PrintMessage(std::move(*text), context.Out());
    return cli::Failure::Silent();
  }
  if (!text) {
    return cli::Failure::Message(text.error().message());
  }
  PrintMessage(std::move(*text), context.Out());
  return std::nullopt;
}

cli::Command DeleteCommand() {
  return {.name = "delete",
          .usage = T("delete retained logs from Velor Object Storage"),
          .flags = filterFlags(),
          .action = LoggingDelete,
          .max_args = 0};
}

}  // namespace plugin
