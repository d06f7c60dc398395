#pragma once
// The one way a command fails: its handler returns a `Failure` and the
// framework writes it, once, and ends the run with its status. Handlers never
// print a failure and never exit the process themselves.
//
// Which to use:
// - `Failure::Message(text)`: the usual case; the text and a line end.
// - `Failure::Line(text)`: a text that may already end with a line end (a
//   reply's, a translated message's); one is added only when it has none.
// - `Failure::Messages({...})`: several lines, each with a line end.
// - `Failure::Text(text)`: a text whose line ends are its own (a reply's, or
//   one that already ends with one): written exactly as it stands.
// - `Failure::Silent()`: nothing left to say (the reader of the output went
//   away, or the handler's output already said it).
// Then, as needed: `.Status(n)` for an exit status other than 1, `.To(
// Stream::kOutput)` for a failure that belongs with the command's output,
// and `.Closing(text)` for what must end a line the handler left open on
// the error stream (a progress or start line) before the failure's text.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

enum class Stream { kOutput, kError };

class Failure {
 public:
  static Failure Message(std::string message);
  static Failure Line(std::string text);
  static Failure Messages(const std::vector<std::string>& messages);
  static Failure Text(std::string text);
  static Failure Silent();

  // An exit status outside 1 to 255 ends the run with 1, because the
  // operating system would otherwise report 0 or a truncated code.
  Failure Status(int status) &&;
  Failure To(Stream stream) &&;
  Failure Closing(std::string closing) &&;

  int status() const { return status_; }
  Stream stream() const { return stream_; }
  const std::string& text() const { return text_; }
  const std::string& closing() const { return closing_; }

 private:
  Failure() = default;

  std::string closing_;  // Written first, to the error stream.
  std::string text_;     // Written as it stands (line ends included).
  Stream stream_ = Stream::kError;
  int status_ = 1;
};

using MaybeFailure = std::optional<Failure>;

// Writes what `failure` asks for (the closing to `err`, then the text to
// `out` or `err`) and returns the exit status the run ends with: 0 for no
// failure, never 0 for a failure. Texts often quote a reply, so they are
// written as `base::OutsideText`.
int ReportFailure(const MaybeFailure& failure, std::ostream& out,
                  std::ostream& err);

// The failure that ends a run with `status` without writing anything: none
// for 0. Used by actions that run the application again and must pass on
// the exit status of that inner run.
MaybeFailure FailureFromStatus(int status);

}  // namespace cli
