#pragma once
// Failure values that command handlers return to the framework, and the one
// place that turns them into output and a process exit status. Handlers never
// print what the framework prints and never exit the process themselves.

#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace cli {

// Each message is written, followed by a line end, to the error stream; the
// exit status is 1.
struct ErrorList {
  std::vector<std::string> messages;
};

// The message and a line end go to the error stream (nothing when the message
// is empty); the exit status is `status`.
struct ExitError {
  std::string message;
  int status = 1;
};

// The handler has already told the user; the framework writes nothing and the
// exit status is 1.
struct PlainFailure {
  std::string message;
};

using Failure = std::variant<ErrorList, ExitError, PlainFailure>;
using MaybeFailure = std::optional<Failure>;

// Writes what `failure` asks for to `err` and returns the exit status it ends
// with: 0 for no failure, never 0 for a failure. An exit error whose status
// is not a failing process status (1 to 255) ends with 1, because the
// operating system would otherwise report 0 or a truncated code. Messages
// often quote a reply, so they are written as `base::OutsideText`.
int ReportFailure(const MaybeFailure& failure, std::ostream& err);

// The failure that ends a run with `status` without writing anything: none
// for 0, otherwise a silent exit error. Used by actions that run the
// application again and must pass on the exit status of that inner run.
MaybeFailure FailureFromStatus(int status);

// For failures the handler tells itself: a text whose line ends are its own
// (often a reply's), so none is added, or one that must come before a
// closing line or a partial result. Writes `message` to `err` as it stands,
// as `base::OutsideText` like every failure report, and returns the failure
// that then ends the run with status 1 and nothing more.
PlainFailure Tell(std::string message, std::ostream& err = std::cerr);

}  // namespace cli
