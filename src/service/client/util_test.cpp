/*
 * Checks the helpers around the commands: table printing, cell text and the filter read from
 * flags. JSON inputs go through decode, and the filter cases run a small command line app so that
 * flag parsing and defaults take part.
 */
#include "service/client/util.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/base/json.hpp"

namespace service::client {
namespace {

using Json = nlohmann::json;

// A decoding error fails the test without stopping it; the fatal ASSERT forms work only in
// functions that return void.
Json decode(std::string_view text) {
  Json value;
  EXPECT_FALSE(base::DecodeJson(text, value));
  return value;
}

TEST(PrintJsonList, PrintsNothingForAnEmptyList) {
  // "null" and "{}" are not arrays and "[]" has no rows, so all three return before the table and
  // not even a header line appears.
  for (const char* json : {"[]", "null", "{}"}) {
    std::ostringstream out;
    PrintJsonList({"Alias", "Type"}, decode(json), out);
    EXPECT_EQ(out.str(), "") << json;
  }
}

TEST(PrintJsonList, ShowsTheChosenMembersUnderTheKeys) {
  std::ostringstream out;
  // The second object lacks Message, which gives an empty cell, as does its null Type. 3.9 is cut
  // to 3, not rounded, and Extra is not shown because no key names it.
  PrintJsonList({"Alias", "Type", "Status", "Message"},
                decode(R"([{"Alias":"app_1","Type":"syslog","Status":"done",)"
                       R"("Message":"discarded 12 files","Extra":"hidden"},)"
                       R"({"Alias":"b","Status":3.9,"Type":null}])"),
                out);
  EXPECT_EQ(out.str(),
            "+-------+--------+--------+--------------------+\n"
            "| ALIAS |  TYPE  | STATUS |      MESSAGE       |\n"
            "+-------+--------+--------+--------------------+\n"
            "| app_1 | syslog | done   | discarded 12 files |\n"
            "| b     |        |      3 |                    |\n"
            "+-------+--------+--------+--------------------+\n");
}

TEST(Sprint, GivesCellTextWithoutSeparator) {
  // The fraction is cut towards zero, so -2.9 gives -2 and not -3.
  EXPECT_EQ(Sprint(decode("-2.9")), "-2");
  EXPECT_EQ(Sprint(decode(R"("a b")")), "a b");
  EXPECT_EQ(Sprint(decode("null")), "");
  EXPECT_EQ(Sprint(decode(R"({"k":[1]})")), "{\n \"k\": [\n  1\n ]\n}");
  EXPECT_TRUE(KindOf(decode("{}"), JsonKind::kObject));
  EXPECT_FALSE(KindOf(decode("null"), JsonKind::kObject));
}

// Runs `words` through a command with the filter flags and returns the
// filter its action read.
RangeTypeAccount filterOf(std::vector<std::string> words) {
  cli::App app;
  app.name = "t";
  std::ostringstream sink;
  app.writer = &sink;
  app.err_writer = &sink;
  RangeTypeAccount seen;
  app.commands.push_back(
      {.name = "discard",
       .flags = {cli::StringFlag{"start, s", "", "2017-06-02"},
                 cli::StringFlag{"end, e", "", "2017-06-15"},
                 cli::StringFlag{"type, t", "", "*"},
                 cli::BoolFlag{"at-account-level, a", ""}},
       .action = [&](cli::Context& context) -> cli::MaybeFailure {
         seen = ReadFilter(context);
         return std::nullopt;
       }});
  app.Setup();
  // The program name and the command come first, as on a real command line; the words under test
  // follow.
  words.insert(words.begin(), {"t", "discard"});
  EXPECT_EQ(app.Run(words), 0) << sink.str();
  return seen;
}

TEST(ReadFilter, ParsesDatesAndLeavesBadOnesAtZero) {
  struct Case {
    std::vector<std::string> words;
    const char* json;
  };
  // The flags' defaults apply only where a flag is absent: an explicit "--start=" replaces the
  // default with empty text, which does not parse and leaves the zero date. 2017-02-30 does not
  // exist, 2016-02-29 is a leap day, and "2017-6-1" lacks the two-digit month and day.
  const Case cases[] = {
      {{}, R"({"Start":"2017-06-02","End":"2017-06-15","Type":"*"})"},
      {{"-a", "-t", "syslog"},
       R"({"Start":"2017-06-02","End":"2017-06-15","Type":"syslog","AtAccountLevel":true})"},
      {{"-s", "2017-02-30", "-e", "2016-02-29"},
       R"({"Start":"0001-01-01","End":"2016-02-29","Type":"*"})"},
      {{"--start=", "--end", "2017-6-1", "--type="},
       R"({"Start":"0001-01-01","End":"0001-01-01"})"},
      {{"-s", "yesterday", "-t", "<&>"},
       R"({"Start":"0001-01-01","End":"2017-06-15","Type":"\u003c\u0026\u003e"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(filterOf(c.words).String(), c.json);
  }
}

}  // namespace
}  // namespace service::client
