#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/reader.hpp"
#include "platform/base/status_text.hpp"
#include "platform/http/url.hpp"
#include "plugin/commands/commands.hpp"
#include "plugin/commands/filter.hpp"
#include "plugin/commands/refusal.hpp"
#include "plugin/commands/render.hpp"
#include "plugin/commands/request.hpp"
#include "plugin/i18n.hpp"

namespace plugin {
namespace {

constexpr std::string_view kSessionsPath = "/v1/logging/sessions";

// The id names exactly one session: whatever it holds, it stays inside the
// last path segment and never reaches the query.
std::string sessionPath(std::string_view id) {
  return std::string(kSessionsPath) + "/" + http::EscapePathSegment(id);
}

std::string sessionId(const cli::Context& context) {
  const auto& args = context.Args();
  return args.empty() ? std::string() : args.front();
}

cli::Failure missingId() {
  return cli::Failure::Message(T("session id is required."));
}

cli::Failure refused(http::Response& response) {
  return cli::Failure::Message(Refusal(response));
}

cli::Failure failed(const base::Error& error) {
  return cli::Failure::Message(error.message());
}

// Shows the one session object that `body` holds; returns the read or
// decoding error instead, showing nothing.
base::Error printSession(base::Reader& body, std::ostream& out) {
  nlohmann::json session;
  if (auto error = ReadJson(body, session, ObjectShape, out)) {
    return error;
  }
  PrintJson(session, out);
  return base::Error();
}

// Reads `reader` to its end or its first error, keeping what arrived before
// the error in `text`. A body beyond the limit on what is held whole is an
// error too, and `over_limit` is set: its text is no message anyone could
// read, and drawing it as a table cell would cost many times the limit.
base::Error readAllKeepingPart(base::Reader& reader, std::string& text,
                               bool& over_limit) {
  auto ended = base::ReadUpTo(reader, text, base::kMaxHeldBytes);
  over_limit = ended && !*ended;
  if (!ended) {
    return ended.error();
  }
  if (over_limit) {
    return base::TooLarge(base::kMaxHeldBytes);
  }
  return base::Error();
}

// As `checkDates`, told as an error line: the message keeps its own line
// end and gets another, as this command has always written it.
cli::MaybeFailure checkCreateDates(cli::Context& context) {
  auto failure = checkDates(context);
  if (failure) {
    return cli::Failure::Message(failure->text());
  }
  return failure;
}

}  // namespace

cli::MaybeFailure SessionCreate(cli::Context& context) {
  auto body = bodyFilter(context);
  if (!body) {
    return failed(body.error());
  }
  auto response = SendRequest("POST", kSessionsPath, std::move(*body));
  if (!response) {
    return failed(response.error());
  }
  if (response->status_code != 200) {
    return refused(*response);
  }
  if (auto error = printSession(*response->body, context.Out())) {
    return failed(error);
  }
  return std::nullopt;
}

cli::MaybeFailure SessionList(cli::Context& context) {
  auto response = SendRequest("GET", kSessionsPath);
  if (!response) {
    return failed(response.error());
  }
  if (response->status_code != 200) {
    return refused(*response);
  }
  // A reply that does not decode still shows the (empty) table before its
  // error.
  nlohmann::json reply;
  base::Error error =
      ReadJson(*response->body, reply, StatusShape, context.Out());
  PrintJsonList({"id", "space", "username", "create-time", "access-time"},
                Member(reply, "SessionStatus"), context.Out());
  if (error) {
    return failed(error);
  }
  return std::nullopt;
}

cli::MaybeFailure SessionShow(cli::Context& context) {
  const std::string id = sessionId(context);
  if (id.empty()) {
    return missingId();
  }
  auto response = SendRequest("GET", sessionPath(id));
  if (!response) {
    return cli::Failure::Line(response.error().message());
  }
  if (response->status_code != 200) {
    return refused(*response);
  }
  if (auto error = printSession(*response->body, context.Out())) {
    return cli::Failure::Line(error.message());
  }
  return std::nullopt;
}

cli::MaybeFailure SessionDelete(cli::Context& context) {
  const std::string id = sessionId(context);
  if (id.empty()) {
    return missingId();
  }
  auto response = SendRequest("DELETE", sessionPath(id));
  if (!response) {
    return failed(response.error());
  }
  // Any status: the service's answer is the message, shown as it came.
  std::string text;
  bool over_limit = false;
  base::Error error = readAllKeepingPart(*response->body, text, over_limit);
  if (!over_limit) {
    PrintMessage(std::move(text), context.Out());
  }
  if (error) {
    return failed(error);
  }
  // The table shows the service's words; the status says they are a
  // refusal.
  if (response->status_code != 200) {
    return cli::Failure::Silent();
  }
  return std::nullopt;
}

cli::Command SessionCommand() {
  return {.name = "session",
          .usage = T("manage sessions [Beta]"),
          .subcommands = {
              {.name = "create",
               .usage = T("create a new session"),
               .flags = filterFlags(),
               .action = SessionCreate,
               .max_args = 0,
               .check = checkCreateDates},
              {.name = "show",
               .usage = T("show the status of a single session"),
               .args_usage = "<session id>",
               .action = SessionShow,
               .max_args = 1},
              {.name = "delete",
               .usage = T("delete a session"),
               .args_usage = "<session id>",
               .action = SessionDelete,
               .max_args = 1},
              {.name = "list",
               .usage = T("list active sessions and their IDs"),
               .action = SessionList,
               .max_args = 0},
          }};
}

}  // namespace plugin
