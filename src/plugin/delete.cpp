#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/base/format.hpp"
#include "platform/base/reader.hpp"
#include "platform/base/status_text.hpp"
#include "plugin/answer.hpp"
#include "plugin/commands.hpp"
#include "plugin/filter.hpp"
#include "plugin/render.hpp"
#include "plugin/request.hpp"

namespace plugin {
namespace {

// The service's answer to a deletion as a one-row name/value table.
void printMessage(std::string text) {
  nlohmann::json object = nlohmann::json::object();
  object["message"] = std::move(text);
  PrintJson(object, std::cout);
}

}  // namespace

cli::MaybeFailure LoggingDelete(cli::Context& context) {
  // One body for both requests: the deletion must cover exactly what the
  // preview showed the user.
  auto body = bodyFilter(context);
  if (!body) {
    return cli::PlainFailure{body.error().message()};
  }
  auto previewed = SendRequest("GET", "/v1/logging/logs/spaces", *body);
  if (!previewed) {
    return cli::ErrorList{{previewed.error().message()}};
  }
  // A preview that did not arrive whole failed as a request does: asking
  // to confirm a permanent deletion without saying why nothing is shown
  // would let a broken connection pass for an empty preview.
  auto preview = base::ReadAll(*previewed->body);
  if (!preview) {
    return cli::ErrorList{{preview.error().message()}};
  }

  std::cout << base::Format(
                   "About to permanently delete logs! start:%s, end:%s, "
                   "type:%s, at-account-level:%s",
                   context.String("start"), context.String("end"),
                   context.String("type"), context.String("at-account-level"))
            << '\n'
            << "You are about to delete the following logs in the spaces!\n";
  nlohmann::json spaces;
  base::StringReader preview_reader(std::move(*preview));
  const base::Error unreadable = ReadJson(preview_reader, spaces, ObjectShape);
  if (!unreadable) {
    PrintJson(spaces, std::cout);
  }
  std::cout << "Are you sure? [y/n]" << std::flush;

  if (!Confirms(ReadWord(std::cin))) {
    if (unreadable) {
      return cli::PlainFailure{unreadable.message()};
    }
    return std::nullopt;
  }

  auto deleted = SendRequest("DELETE", "/v1/logging/logs", *body);
  if (!deleted) {
    return cli::ErrorList{{deleted.error().message()}};
  }
  auto text = base::ReadAll(*deleted->body);
  if (deleted->status_code != 200) {
    const std::string status = base::StatusText(deleted->status_code);
    if (!text) {
      std::cerr << status;
    } else {
      printMessage(std::move(*text));
    }
    return cli::PlainFailure{status};
  }
  if (!text) {
    return cli::ErrorList{{text.error().message()}};
  }
  printMessage(std::move(*text));
  return std::nullopt;
}

}  // namespace plugin
