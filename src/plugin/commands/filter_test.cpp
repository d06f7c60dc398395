/*
 * Checks the filter flags' default dates, the JSON body built from parsed options, and the message
 * for a flag swallowed as another flag's value. The body is tested through a real command line: a
 * one-command app parses the words and its action calls `bodyFilter`. A fixed instant goes into
 * `filterFlagsAt`, so the expected dates do not move with the clock.
 */
#include "plugin/commands/filter.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace plugin {
namespace {

// Runs a one-command app with the filter flags on `words` and returns what
// `bodyFilter` made of the parsed options.
std::string bodyFor(std::vector<cli::Flag> flags,
                    std::vector<std::string> words) {
  cli::App app;
  std::ostringstream out;
  std::ostringstream err;
  app.writer = &out;
  app.err_writer = &err;
  // Kept when the action does not run, so that this cannot pass for an empty body.
  std::string body = "<not run>";
  cli::Command command;
  command.name = "status";
  command.flags = std::move(flags);
  // Reports no failure even when `bodyFilter` fails, so the error shows up as "<error>" in the
  // caller's comparison.
  command.action = [&body](cli::Context& context) -> cli::MaybeFailure {
    auto made = bodyFilter(context);
    body = made ? *made : "<error>";
    return std::nullopt;
  };
  app.commands.push_back(std::move(command));
  words.insert(words.begin(), {"logging", "status"});
  EXPECT_EQ(app.Run(words), 0) << out.str() << err.str();
  return body;
}

std::chrono::system_clock::time_point utc(int year, unsigned month,
                                          unsigned day, int hour, int minute) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / std::chrono::month{month} /
                  std::chrono::day{day}} +
         hours{hour} + minutes{minute};
}

TEST(FilterFlags, DefaultDatesFollowUtc) {
  // Early and late in the UTC day, so that a local date shows in a zone on
  // either side of UTC (scripts/test runs the suite in one).
  for (int hour : {0, 23}) {
    SCOPED_TRACE(hour);
    // 312 hours are 13 days: 15 June less 13 days is 2 June, at 00:30 and at 23:30 alike.
    auto flags = filterFlagsAt(utc(2017, 6, 15, hour, 30));
    ASSERT_EQ(flags.size(), 4u);
    EXPECT_EQ(std::get<cli::StringFlag>(flags[0]).value, "2017-06-02");
    EXPECT_EQ(std::get<cli::StringFlag>(flags[1]).value, "2017-06-15");
    EXPECT_EQ(std::get<cli::StringFlag>(flags[2]).value, "*");
    EXPECT_EQ(std::get<cli::BoolFlag>(flags[3]).name, "at-account-level, a");
  }
}

TEST(BodyFilter, EncodesOptionsCompactAndSorted) {
  auto flags = [] { return filterFlagsAt(utc(2017, 6, 15, 0, 30)); };
  struct Case {
    std::vector<std::string> words;
    std::string want;
  };
  // An empty start drops "Start" from the body, while an empty type stays as "Type":"".
  const Case cases[] = {
      {{},
       R"({"AtAccountLevel":false,"End":"2017-06-15","RestoreJobs":"",)"
       R"("Start":"2017-06-02","Type":"*"})"},
      {{"-a"},
       R"({"AtAccountLevel":true,"End":"2017-06-15","RestoreJobs":"",)"
       R"("Start":"2017-06-02","Type":"*"})"},
      {{"--start=", "-t", ""},
       R"({"AtAccountLevel":false,"End":"2017-06-15","RestoreJobs":"","Type":""})"},
      {{"-t", "a&b<c>"},
       R"({"AtAccountLevel":false,"End":"2017-06-15","RestoreJobs":"",)"
       R"("Start":"2017-06-02","Type":"a\u0026b\u003cc\u003e"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bodyFor(flags(), c.words), c.want);
  }
  // Without declared flags the dates are left out, but the type and the account level keep their
  // places.
  EXPECT_EQ(bodyFor({}, {}),
            R"({"AtAccountLevel":false,"RestoreJobs":"","Type":""})");
}

TEST(ValidateFlags, CatchesAFlagTakenAsValue) {
  auto flags = filterFlags();
  for (const char* value : {"-s", "-e", "-t", "-a"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(validateFlags("date start", value, flags),
              "date start is required. \n");
  }
  // Unknown letter, long form, date, nothing, lone dash: none is the one-letter form of a declared
  // flag.
  for (const char* value : {"-x", "--end", "2017-06-01", "", "-"}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(validateFlags("date start", value, flags).has_value());
  }
}

}  // namespace
}  // namespace plugin
