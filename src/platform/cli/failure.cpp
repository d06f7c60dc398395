#include "platform/cli/failure.hpp"

#include <utility>

#include "platform/base/terminal_stream.hpp"

namespace cli {

namespace {

constexpr int kMaxExitStatus = 255;

struct Reporter {
  std::ostream& err;

  int operator()(const ErrorList& list) const {
    for (const std::string& message : list.messages) {
      err << base::OutsideText{message} << '\n';
    }
    return 1;
  }
  int operator()(const ExitError& exit) const {
    if (!exit.message.empty()) {
      err << base::OutsideText{exit.message} << '\n';
    }
    return exit.status >= 1 && exit.status <= kMaxExitStatus ? exit.status : 1;
  }
  int operator()(const PlainFailure& /*plain*/) const { return 1; }
};

}  // namespace

int ReportFailure(const MaybeFailure& failure, std::ostream& err) {
  if (!failure) {
    return 0;
  }
  return std::visit(Reporter{err}, *failure);
}

MaybeFailure FailureFromStatus(int status) {
  if (status == 0) {
    return std::nullopt;
  }
  return ExitError{"", status};
}

PlainFailure Tell(std::string message, std::ostream& err) {
  err << base::OutsideText{message};
  return PlainFailure{std::move(message)};
}

}  // namespace cli
