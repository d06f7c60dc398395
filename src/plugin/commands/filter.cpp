/*
 * Defines the flags that choose which logs a command works on, and turns their values into the
 * JSON body of a request. The default dates are worked out from the clock each time the flags are
 * built. checkDates and validateFlags catch a flag given without its value.
 */
#include "plugin/commands/filter.hpp"

#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/base/json.hpp"
#include "plugin/i18n.hpp"

namespace plugin {
namespace {

std::string utcDate(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

}  // namespace

// 312 hours are 13 days, so with both ends included the default range covers 14 dates: on the 15th
// it starts on the 2nd. Taking the time as a parameter makes the defaults predictable for a caller
// that passes a fixed one.
std::vector<cli::Flag> filterFlagsAt(
    std::chrono::system_clock::time_point now) {
  return {
      cli::StringFlag{
          "start, s",
          T("start date, UTC time value included in format YYYY-MM-DD"),
          utcDate(now - std::chrono::hours(312))},
      cli::StringFlag{
          "end, e", T("end date, UTC time value included in format YYYY-MM-DD"),
          utcDate(now)},
      cli::StringFlag{"type, t", T("log type, for example \"syslog\""), "*"},
      cli::BoolFlag{"at-account-level, a",
                    T("include entire account (default: current space only)")},
  };
}

std::vector<cli::Flag> filterFlags() {
  return filterFlagsAt(std::chrono::system_clock::now());
}

std::vector<cli::Flag> optionFlags() {
  return {
      cli::Int64Flag{"retention, r", T("retention days"), 30},
      cli::BoolFlag{"at-account-level, a", T("at account level or not")},
  };
}

// An empty start or end leaves its key out of the body; the other three keys are sent whatever
// their value.
base::Result<std::string> bodyFilter(const cli::Context& context) {
  nlohmann::json body = nlohmann::json::object();
  if (std::string start = context.String("start"); !start.empty()) {
    body["Start"] = start;
  }
  if (std::string end = context.String("end"); !end.empty()) {
    body["End"] = end;
  }
  body["Type"] = context.String("type");
  body["AtAccountLevel"] = context.Bool("at-account-level");
  body["RestoreJobs"] = context.String("restore-job-id");
  return base::Marshal(body);
}

cli::MaybeFailure checkDates(cli::Context& context) {
  const std::vector<cli::Flag> flags = filterFlags();
  for (auto [name, flag] :
       {std::pair{"date start", "start"}, std::pair{"date end", "end"}}) {
    if (auto missing = validateFlags(name, context.String(flag), flags)) {
      return cli::Failure::Line(*missing);
    }
  }
  return std::nullopt;
}

// Finds a value that is really the next flag's short name. In "--start -e" the parser can hand
// over "-e" as the start date; it equals "-" plus the second name of "end, e", so the start is
// reported as missing. An empty value matches nothing and passes.
std::optional<std::string> validateFlags(std::string_view name,
                                         std::string_view value,
                                         const std::vector<cli::Flag>& flags) {
  for (const cli::Flag& flag : flags) {
    const std::vector<std::string> names = cli::FlagNames(flag);
    if (names.size() > 1 && value == "-" + names[1]) {
      return std::string(name) + " is required. \n";
    }
  }
  return std::nullopt;
}

}  // namespace plugin
