// `cf logging download`: the logs of a download session into a file, resumed
// from the file's size, or to the standard output, with a progress line.

#include <unistd.h>

#include <ostream>
#include <string>

#include "platform/base/format.hpp"
#include "platform/base/status_text.hpp"
#include "platform/http/header.hpp"
#include "platform/http/text_body.hpp"
#include "platform/process/interrupt.hpp"
#include "platform/process/write.hpp"
#include "platform/progress/bar.hpp"
#include "plugin/commands/commands.hpp"
#include "plugin/commands/content_range.hpp"
#include "plugin/commands/destination.hpp"
#include "plugin/commands/download_record.hpp"
#include "plugin/commands/filter.hpp"
#include "plugin/commands/render.hpp"
#include "plugin/commands/request.hpp"
#include "plugin/i18n.hpp"

namespace plugin {
namespace {

// The progress line has nowhere to report its own write errors.
void writeStderr(std::string_view text) {
  (void)process::WriteAll(STDERR_FILENO, text);
}

cli::MaybeFailure checkOutput(cli::Context& context) {
  if (auto missing =
          validateFlags("Output", context.String("output"), filterFlags())) {
    return cli::Failure::Line(*missing);
  }
  return std::nullopt;
}

}  // namespace

cli::MaybeFailure LoggingDownload(cli::Context& context) {
  const std::string output = context.String("output");
  if (output.empty()) {
    return cli::Failure::Line(base::Format(T("Output is required. \n")));
  }
  auto body = bodyFilter(context);
  if (!body) {
    return cli::Failure::Line(body.error().message());
  }
  auto request = NewRequest("GET", "/v1/logging/logs/download", *body);
  if (!request) {
    return cli::Failure::Line(request.error().message());
  }
  const std::string session =
      context.Args().empty() ? std::string() : context.Args().front();
  if (session.empty()) {
    return cli::Failure::Message(T("session id is required."));
  }
  http::SetHeader(request->headers, "SESSIONID", session);
  const Destination destination = PrepareDestination(output, *request);
  // With the logs on the standard output, whatever else there is to say
  // goes to the error stream, so the output holds nothing but the data.
  std::ostream& say = destination.to_stdout ? context.Err() : context.Out();
  DownloadFile download_file(destination, session);
  if (download_file.plan().action == DownloadPlan::Action::kRefuse) {
    return cli::Failure::Message(download_file.plan().message);
  }
  if (download_file.plan().action == DownloadPlan::Action::kComplete) {
    say << download_file.plan().message << '\n' << std::flush;
    return std::nullopt;
  }
  // Asking for the encoding ourselves keeps the client from decoding: a
  // compressed answer is stored exactly as the service sent it.
  http::SetHeader(request->headers, "Accept-Encoding", "gzip");

  auto response = DoRequest(*request);
  if (!response) {
    return cli::Failure::Line(response.error().message());
  }
  if (response->status_code != 200) {
    std::string status =
        base::Format("%s", base::StatusText(response->status_code));
    auto text = http::ReadText(*response);
    if (!text) {
      return cli::Failure::Line(status);
    }
    PrintMessage(std::move(*text), say);
    return cli::Failure::Silent();
  }

  // From here on the reply's part of the run ends with a line end on the
  // error stream, however it ends; a failure's own line end is that one.
  const std::string range = http::GetHeader(response->headers, "Content-Range");
  auto total = ContentRangeTotal(range);
  if (!total) {
    return cli::Failure::Message(total.error().message());
  }
  const std::optional<std::int64_t> announced = *total;
  if (announced && *announced <= 0) {
    say << T("No logs. \n") << std::flush;
    context.Err() << '\n';
    return std::nullopt;
  }
  // The service may ignore the size we sent; appending a reply that starts
  // elsewhere than the file's end would duplicate or skip logs.
  if (auto start = ContentRangeStart(range);
      start && !destination.to_stdout && *start != destination.size) {
    return cli::Failure::Message(base::Format(
        T("The reply starts at byte %d but %s holds %d bytes; nothing was "
          "written to it."),
        *start, destination.path, destination.size));
  }
  if (http::GetHeader(response->headers, "Content-Type") == "text/plain") {
    auto text = http::ReadText(*response);
    if (!text) {
      return cli::Failure::Message(text.error().message());
    }
    PrintMessage(std::move(*text), say);
    context.Err() << '\n';
    return std::nullopt;
  }

  const std::int64_t length = announced.value_or(0);
  const std::int64_t expected =
      length - destination.size > 0 ? length - destination.size : length;
  progress::Bar bar(expected, progress::DisplayOf(STDERR_FILENO), writeStderr);
  process::InterruptGuard guard([&bar] { bar.Interrupt(); });
  if (!download_file.plan().message.empty()) {
    context.Err() << download_file.plan().message << '\n' << std::flush;
  }
  bar.Start();

  auto file = OpenDestination(destination, OpenMode::kAppendOrCreate);
  if (!file) {
    bar.Stop();
    return cli::Failure::Message(file.error().message());
  }
  if (auto note = download_file.Opened(file->fd())) {
    bar.Say(*note);
  }
  context.Out().flush();
  std::int64_t received = 0;
  auto failure = CopyBody(
      *response->body, file->fd(),
      destination.to_stdout ? kStdoutName : std::string_view(destination.path),
      [&bar, &received, &download_file](std::size_t bytes) {
        received += static_cast<std::int64_t>(bytes);
        bar.Add(static_cast<std::int64_t>(bytes));
        download_file.Wrote();
      });
  if (failure) {
    bar.Stop();
    if (failure->closed_pipe) {
      return cli::Failure::Silent().Closing("\n");
    }
    return cli::Failure::Message(failure->error.message());
  }
  // A reply cut short, or re-encoded on the way, is not the session's data.
  if (auto mismatch = ReplyLengthMismatch(
          range, http::GetHeader(response->headers, "Content-Encoding"),
          received)) {
    // The line keeps the count that arrived; the reason follows below it.
    bar.Interrupt();
    return cli::Failure::Message(*mismatch);
  }
  bar.Finish();
  auto tell = [&context](const std::string& line) {
    context.Err() << line << '\n' << std::flush;
  };
  if (auto fault = download_file.Finished(file->fd(), tell)) {
    return cli::Failure::Message(*fault);
  }
  context.Err() << '\n';
  return std::nullopt;
}

cli::Command DownloadCommand() {
  return {.name = "download",
          .usage = T("download logs [Beta]"),
          .args_usage = "<session id>",
          .flags = {cli::StringFlag{"output, o", T("output file"), "-"}},
          .action = LoggingDownload,
          .max_args = 1,
          .check = checkOutput};
}

}  // namespace plugin
