/*
 * Builds failures and writes them out at the end of a run. The named constructors differ only in
 * how they treat line ends, the chained setters then adjust the status, stream and closing, and
 * `ReportFailure` turns the result into output and an exit status.
 */
#include "platform/cli/failure.hpp"

#include <utility>

#include "platform/base/terminal_stream.hpp"

namespace cli {

namespace {

constexpr int kMaxExitStatus = 255;

}  // namespace

Failure Failure::Message(std::string message) {
  Failure failure;
  // An empty message says nothing, not an empty line.
  if (!message.empty()) {
    failure.text_ = std::move(message) + '\n';
  }
  return failure;
}

Failure Failure::Line(std::string text) {
  Failure failure;
  failure.text_ = std::move(text);
  if (!failure.text_.empty() && !failure.text_.ends_with('\n')) {
    failure.text_ += '\n';
  }
  return failure;
}

// Unlike `Message`, an empty entry here still gives an empty line, while an empty list gives no
// text at all.
Failure Failure::Messages(const std::vector<std::string>& messages) {
  Failure failure;
  for (const std::string& message : messages) {
    failure.text_ += message;
    failure.text_ += '\n';
  }
  return failure;
}

Failure Failure::Text(std::string text) {
  Failure failure;
  failure.text_ = std::move(text);
  return failure;
}

Failure Failure::Silent() {
  return Failure();
}

// The setters work on a temporary and return it by move, so they chain directly onto a named
// constructor.
Failure Failure::Status(int status) && {
  status_ = status >= 1 && status <= kMaxExitStatus ? status : 1;
  return std::move(*this);
}

Failure Failure::To(Stream stream) && {
  stream_ = stream;
  return std::move(*this);
}

Failure Failure::Closing(std::string closing) && {
  closing_ = std::move(closing);
  return std::move(*this);
}

int ReportFailure(const MaybeFailure& failure, std::ostream& out,
                  std::ostream& err) {
  if (!failure) {
    return 0;
  }
  if (!failure->closing().empty()) {
    // Written as given, without the `OutsideText` wrapping that the text gets below.
    err << failure->closing();
  }
  if (!failure->text().empty()) {
    std::ostream& to = failure->stream() == Stream::kOutput ? out : err;
    // What the handler wrote to one stream must come before a failure
    // written to the other.
    (&to == &out ? err : out).flush();
    to << base::OutsideText{failure->text()};
  }
  out.flush();
  err.flush();
  return failure->status();
}

MaybeFailure FailureFromStatus(int status) {
  if (status == 0) {
    return std::nullopt;
  }
  return Failure::Silent().Status(status);
}

}  // namespace cli
