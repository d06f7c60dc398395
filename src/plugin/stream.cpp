/*
 * Registers the stream command and copies the log stream of one session to a file or to stdout.
 * The arguments are checked first, then the request is built, the destination prepared and the
 * request sent. The file is opened only after a 200 reply, so a refused request leaves an existing
 * file as it was. Progress notes go to stderr, which keeps them out of logs written to stdout.
 */
#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/base/format.hpp"
#include "platform/base/status_text.hpp"
#include "platform/http/header.hpp"
#include "platform/http/text_body.hpp"
#include "plugin/app.hpp"
#include "plugin/commands.hpp"
#include "plugin/filter.hpp"
#include "plugin/i18n.hpp"
#include "plugin/interrupt.hpp"
#include "plugin/request.hpp"
#include "plugin/transfer.hpp"

namespace plugin {

namespace {

// Completes the start line on stderr however the stream ends, before the
// reply is dropped and before the framework writes any failure.
struct ClosingLineEnd {
  ~ClosingLineEnd() { std::cerr << "\n" << std::flush; }
};

}  // namespace

void RegisterStreamCommands() {
  MainAppCommandsAppend(
      {{.name = "stream",
        .usage = T("stream logs [Beta]"),
        .args_usage = "<session id>",
        .flags = {cli::StringFlag{"output, o", T("output file"), "-"},
                  cli::BoolFlag{"gzip", T("gzip compressed stream")}},
        .action = LoggingStream,
        .hidden = true}});
}

cli::MaybeFailure LoggingStream(cli::Context& context) {
  const bool compressed = context.Bool("gzip");
  const std::string output = context.String("output");
  // The flag defaults to "-", so this catches an output that was explicitly set to nothing.
  if (output.empty()) {
    return cli::ExitError{T("Output is required. \n"), 1};
  }
  const std::string session =
      context.Args().empty() ? std::string() : context.Args().front();
  if (session.empty()) {
    return cli::ExitError{T("Session id is required. \n"), 1};
  }
  auto body = bodyFilter(context);
  if (!body) {
    return cli::ErrorList{{body.error().message()}};
  }
  auto request = NewRequest("GET", "/v1/logging/logs/stream", *body);
  if (!request) {
    return cli::ErrorList{{request.error().message()}};
  }
  http::SetHeader(request->headers, "SESSIONID", session);
  // Takes the request as well as the path, so it has to run before the request is sent.
  const Destination destination = PrepareDestination(output, *request);
  if (compressed) {
    http::SetHeader(request->headers, "Accept-Encoding", "gzip");
  }

  auto response = DoRequest(*request);
  if (!response) {
    return cli::ErrorList{{response.error().message()}};
  }
  if (response->status_code != 200) {
    std::string status = base::StatusText(response->status_code);
    auto text = http::ReadText(*response);
    return cli::ErrorList{{status, text ? *text : text.error().message()}};
  }

  // Declared after the reply and before the file, so on return the file is closed first, then the
  // line is ended, then the reply is released. Returns above this point print no extra line break.
  ClosingLineEnd closing;
  OpenMode mode = OpenMode::kCreateOrEmpty;
  if (!destination.to_stdout) {
    if (destination.exists) {
      // An existing file is extended rather than emptied, so streaming twice to one file keeps the
      // earlier logs.
      mode = OpenMode::kAppend;
      std::cerr << base::Format(T("Start stream process appending to file %s"),
                                destination.path);
    } else {
      std::cerr << base::Format(T("Start stream process writing to file %s"),
                                destination.path);
    }
  }
  auto file = OpenDestination(destination, mode);
  if (!file) {
    return cli::ErrorList{{file.error().message()}};
  }
  InterruptGuard guard([] { std::cerr << "\n" << std::flush; });
  // CopyBody writes to the file descriptor, past the buffer of std::cout. Text still held there
  // would otherwise appear after the logs.
  std::cout << std::flush;
  auto failure = CopyBody(
      *response->body, file->fd(),
      destination.to_stdout ? kStdoutName : std::string_view(destination.path));
  if (failure) {
    // A closed pipe, as when the reading program has quit, is returned as a different kind of
    // failure from other copy errors.
    if (failure->closed_pipe) {
      return cli::PlainFailure{failure->error.message()};
    }
    return cli::ErrorList{{failure->error.message()}};
  }
  return std::nullopt;
}

}  // namespace plugin
