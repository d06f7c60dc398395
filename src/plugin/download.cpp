#include <unistd.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/base/format.hpp"
#include "platform/base/status_text.hpp"
#include "platform/http/header.hpp"
#include "platform/http/text_body.hpp"
#include "platform/progress/bar.hpp"
#include "plugin/commands.hpp"
#include "plugin/content_range.hpp"
#include "plugin/filter.hpp"
#include "plugin/i18n.hpp"
#include "plugin/interrupt.hpp"
#include "plugin/render.hpp"
#include "plugin/request.hpp"
#include "plugin/transfer.hpp"

namespace plugin {

namespace {

// The service's answer as a one-row table: Message and its text.
void printMessage(const std::string& text) {
  PrintJson(nlohmann::json{{"message", text}}, std::cout);
}

void writeStderr(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Ends the reply's part of the run with a line feed on stderr, however the
// command ends, before the reply itself is dropped.
struct ClosingLineFeed {
  ~ClosingLineFeed() { std::cerr << "\n" << std::flush; }
};

}  // namespace

cli::MaybeFailure LoggingDownload(cli::Context& context) {
  const std::string output = context.String("output");
  if (auto failure = validateFlags("Output", output, filterFlags())) {
    std::cerr << std::get<cli::ExitError>(*failure).message;
    return failure;
  }
  if (output.empty()) {
    return cli::Tell(base::Format(T("Output is required. \n")));
  }
  auto body = bodyFilter(context);
  if (!body) {
    return cli::Tell(body.error().message());
  }
  auto request = NewRequest("GET", "/v1/logging/logs/download", *body);
  if (!request) {
    return cli::Tell(request.error().message());
  }
  const std::string session =
      context.Args().empty() ? std::string() : context.Args().front();
  if (session.empty()) {
    return cli::ExitError{T("session id is required."), 1};
  }
  http::SetHeader(request->headers, "SESSIONID", session);
  const Destination destination = PrepareDestination(output, *request);
  // Asking for the encoding ourselves keeps the client from decoding: a
  // compressed answer is stored exactly as the service sent it.
  http::SetHeader(request->headers, "Accept-Encoding", "gzip");

  auto response = DoRequest(*request);
  if (!response) {
    return cli::Tell(response.error().message());
  }
  if (response->status_code != 200) {
    std::string status =
        base::Format("%s", base::StatusText(response->status_code));
    auto text = http::ReadText(*response);
    if (!text) {
      return cli::Tell(status);
    }
    printMessage(*text);
    return cli::PlainFailure{status};
  }

  ClosingLineFeed closing;
  const std::string range = http::GetHeader(response->headers, "Content-Range");
  auto total = ContentRangeTotal(range);
  if (!total) {
    return cli::Tell(total.error().message());
  }
  if (total->has_value() && **total <= 0) {
    std::cout << T("No logs. \n") << std::flush;
    return std::nullopt;
  }
  // The service may ignore the size we sent; appending a reply that starts
  // elsewhere than the file's end would duplicate or skip logs.
  if (auto start = ContentRangeStart(range);
      start && !destination.to_stdout && *start != destination.size) {
    return cli::Tell(base::Format(
        T("The reply starts at byte %d but %s holds %d bytes; nothing was "
          "written to it."),
        *start, destination.path, destination.size));
  }
  if (http::GetHeader(response->headers, "Content-Type") == "text/plain") {
    auto text = http::ReadText(*response);
    if (!text) {
      return cli::Tell(text.error().message());
    }
    printMessage(*text);
    return std::nullopt;
  }

  const std::int64_t length = total->value_or(0);
  const std::int64_t expected =
      length - destination.size > 0 ? length - destination.size : length;
  progress::Bar bar(expected, progress::ConsoleWidth(STDOUT_FILENO),
                    writeStderr);
  InterruptGuard guard([&bar] { bar.Interrupt(); });
  bar.Start();

  auto file = OpenDestination(destination, OpenMode::kAppendOrCreate);
  if (!file) {
    bar.Stop();
    return cli::Tell(file.error().message());
  }
  std::cout << std::flush;
  std::int64_t received = 0;
  auto failure = CopyBody(
      *response->body, file->fd(),
      destination.to_stdout ? kStdoutName : std::string_view(destination.path),
      [&bar, &received](std::size_t bytes) {
        received += static_cast<std::int64_t>(bytes);
        bar.Add(static_cast<std::int64_t>(bytes));
      });
  if (failure) {
    bar.Stop();
    if (failure->closed_pipe) {
      return cli::PlainFailure{failure->error.message()};
    }
    return cli::Tell(failure->error.message());
  }
  // A reply cut short, or re-encoded on the way, is not the session's data.
  if (auto mismatch = ReplyLengthMismatch(
          range, http::GetHeader(response->headers, "Content-Encoding"),
          received)) {
    // The line keeps the count that arrived; the reason follows below it.
    bar.Interrupt();
    return cli::Tell(*mismatch);
  }
  bar.Finish();
  return std::nullopt;
}

}  // namespace plugin
