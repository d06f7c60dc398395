// `cf logging stream`: the logs of a session as the service streams them,
// into a file (appended to when it exists) or to the standard output.

#include <ostream>
#include <string>

#include "platform/base/format.hpp"
#include "platform/base/status_text.hpp"
#include "platform/http/header.hpp"
#include "platform/http/text_body.hpp"
#include "platform/process/interrupt.hpp"
#include "plugin/commands/commands.hpp"
#include "plugin/commands/destination.hpp"
#include "plugin/commands/filter.hpp"
#include "plugin/commands/request.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

// The output, the session id and the filter are checked in that order before anything is sent, and
// the destination is opened only after a 200, so a refused request leaves an existing file as it
// was.
cli::MaybeFailure LoggingStream(cli::Context& context) {
  const bool compressed = context.Bool("gzip");
  const std::string output = context.String("output");
  if (output.empty()) {
    return cli::Failure::Message(T("Output is required. \n"));
  }
  // `front` must not be called on an empty list; a missing argument becomes an empty id and gets
  // the same message as an empty one.
  const std::string session =
      context.Args().empty() ? std::string() : context.Args().front();
  if (session.empty()) {
    return cli::Failure::Message(T("Session id is required. \n"));
  }
  auto body = bodyFilter(context);
  if (!body) {
    return cli::Failure::Message(body.error().message());
  }
  auto request = NewRequest("GET", "/v1/logging/logs/stream", *body);
  if (!request) {
    return cli::Failure::Message(request.error().message());
  }
  http::SetHeader(request->headers, "SESSIONID", session);
  // This step is handed the request as well as the path, so it has to run before `DoRequest` sends
  // it.
  const Destination destination = PrepareDestination(output, *request);
  if (compressed) {
    http::SetHeader(request->headers, "Accept-Encoding", "gzip");
  }

  auto response = DoRequest(*request);
  if (!response) {
    return cli::Failure::Message(response.error().message());
  }
  // The status comes first in the failure; if the body cannot be read, the reason for that takes
  // its place.
  if (response->status_code != 200) {
    std::string status = base::StatusText(response->status_code);
    auto text = http::ReadText(*response);
    return cli::Failure::Messages(
        {status, text ? *text : text.error().message()});
  }

  // From here on the start line is completed on the error stream however
  // the stream ends, before any failure is told.
  OpenMode mode = OpenMode::kCreateOrEmpty;
  // The start line is left without a line feed, which is why the later exits each add one. Only an
  // existing file switches the mode to append.
  if (!destination.to_stdout) {
    if (destination.exists) {
      mode = OpenMode::kAppend;
      context.Err() << base::Format(
          T("Start stream process appending to file %s"), destination.path);
    } else {
      context.Err() << base::Format(
          T("Start stream process writing to file %s"), destination.path);
    }
  }
  auto file = OpenDestination(destination, mode);
  if (!file) {
    return cli::Failure::Message(file.error().message()).Closing("\n");
  }
  std::ostream& err = context.Err();
  process::InterruptGuard guard([&err] { err << "\n" << std::flush; });
  // `CopyBody` writes straight to the descriptor, so text still buffered here could otherwise
  // appear after the logs.
  context.Out().flush();
  auto failure = CopyBody(
      *response->body, file->fd(),
      destination.to_stdout ? kStdoutName : std::string_view(destination.path));
  if (failure) {
    // When the reader of a pipe has gone away the command still fails, but without a message.
    if (failure->closed_pipe) {
      return cli::Failure::Silent().Closing("\n");
    }
    return cli::Failure::Message(failure->error.message()).Closing("\n");
  }
  context.Err() << '\n';
  return std::nullopt;
}

cli::Command StreamCommand() {
  return {.name = "stream",
          .usage = T("stream logs [Beta]"),
          .args_usage = "<session id>",
          .flags = {cli::StringFlag{"output, o", T("output file"), "-"},
                    cli::BoolFlag{"gzip", T("gzip compressed stream")}},
          .action = LoggingStream,
          .hidden = true,
          .max_args = 1};
}

}  // namespace plugin
