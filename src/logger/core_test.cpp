/*
 * Checks the logger through writers that keep their records in memory, under a fixed clock where
 * time matters. The tests cover how the message is formed, which filters receive it, what a
 * rejected call avoids doing, and how filters are replaced and closed. Small named functions act
 * as call sites, so that the recorded function and line can be compared with known text.
 * `ReadableFunctionName` and `LevelString` are checked directly from tables of cases.
 */
#include "logger/core.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "logger/test_support.hpp"

namespace logger {

// Call sites with a known, readable name.
namespace callsite {

// Returns the line of the logging call, computed from the `return` line. The two statements must
// stay on adjacent lines, here and in the functions below, or the expected source is wrong.
int DebugHere(Logger& logger) {
  logger.Debug("from %s", "here");
  return __LINE__ - 1;
}

int WarnHere(Logger& logger) {
  (void)logger.Warn("warned");
  return __LINE__ - 1;
}

int LogfHere(Logger& logger) {
  logger.Logf(Level::kInfo, "n=%d", 3);
  return __LINE__ - 1;
}

// The location is a default argument of `Logc` itself, so the record names this function and not
// the lambda that makes the message.
int LogcHere(Logger& logger) {
  logger.Logc(Level::kInfo, [] { return std::string("made"); });
  return __LINE__ - 1;
}

}  // namespace callsite

namespace {

using testing::March14;
using testing::RecordingWriter;

// A logger with one filter, "rec", whose writer the fixture also owns. Tests can therefore still
// inspect the writer after the logger has replaced or closed it.
struct Fixture {
  Logger logger;
  std::shared_ptr<RecordingWriter> writer = std::make_shared<RecordingWriter>();

  explicit Fixture(Level level = Level::kFinest) {
    logger.SetClock(FixedClock(March14()));
    logger.AddFilter("rec", level, writer);
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> messages;
    for (const RecordPtr& record : writer->records()) {
      messages.push_back(record->message);
    }
    return messages;
  }
};

TEST(LoggerCore, LevelTextIsShortNameOrUnknown) {
  struct Case {
    int value;
    std::string_view want;
  };
  // Covers each valid value and the nearest one outside on both sides, 8 and -1.
  const Case cases[] = {
      {0, "FNST"}, {1, "FINE"}, {2, "DEBG"}, {3, "TRAC"},    {4, "INFO"},
      {5, "WARN"}, {6, "EROR"}, {7, "CRIT"}, {8, "UNKNOWN"}, {-1, "UNKNOWN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(LevelString(static_cast<Level>(c.value)), c.want);
  }
}

TEST(LoggerCore, FormsTheMessageByTheKindOfFirstArgument) {
  Fixture f;
  f.logger.Info("100%");
  f.logger.Info("%d%% of %s", 50, "x");
  // A first argument that is not text becomes part of the format: 7 with one more argument gives
  // "7 %v", hence "7 x".
  f.logger.Info(7, "x");
  f.logger.Info(7);
  f.logger.Info(2.5, true, 3);
  // A producer's result is the whole message; further arguments are not used.
  f.logger.Info([] { return std::string("produced"); }, "ignored");
  f.logger.Info(std::string("owned %s"), "text");
  f.logger.Logf(Level::kInfo, "100%");
  f.logger.Logf(Level::kInfo, "%v-%v", 1, "b");
  // `Log` never formats, so "%s" must come through as it stands.
  f.logger.Log(Level::kInfo, "src:1", "as %s is");
  EXPECT_EQ(f.Messages(),
            (std::vector<std::string>{"100%", "50% of x", "7 x", "7",
                                      "2.5 true 3", "produced", "owned text",
                                      "100%", "1-b", "as %s is"}));
}

// The logger has no filters, so whatever these calls return was built without any writer taking
// it.
TEST(LoggerCore, FailingLevelsAlwaysFormatAndReturnTheMessage) {
  Logger empty;
  int calls = 0;
  const base::Error warned = empty.Warn("100%");
  const base::Error errored = empty.Error("%d apples", 3);
  const base::Error critical = empty.Critical([&] {
    ++calls;
    return std::string("built");
  });
  const base::Error valued = empty.Warn(7, "x");
  // Unlike `Info`, `Warn` formats even without arguments, so a lone percent sign is reported as a
  // missing verb.
  EXPECT_EQ(warned.message(), "100%!(NOVERB)");
  EXPECT_EQ(errored.message(), "3 apples");
  EXPECT_EQ(critical.message(), "built");
  EXPECT_EQ(valued.message(), "7 x");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(warned);
}

TEST(LoggerCore, FailingLevelLogsTheBuiltMessageUnchanged) {
  Fixture f;
  // The argument puts a percent sign into the finished message. Formatting that message a second
  // time for the record would alter it, so the record must equal the returned text.
  const base::Error error = f.logger.Error("rate %s", "100%");
  EXPECT_EQ(error.message(), "rate 100%");
  EXPECT_EQ(f.Messages(), (std::vector<std::string>{"rate 100%"}));
}

TEST(LoggerCore, HandsRecordsOnlyToFiltersAtOrBelowTheirLevel) {
  Logger logger;
  auto low = std::make_shared<RecordingWriter>();
  auto high = std::make_shared<RecordingWriter>();
  // With the thresholds at 2 and 6, Fine (1) reaches neither writer, Debug (2) and Trace (3) reach
  // only `low`, and Error (6) reaches both.
  logger.AddFilter("low", Level::kDebug, low)
      .AddFilter("high", Level::kError, high);
  logger.Fine("dropped");
  logger.Debug("debug");
  logger.Trace("trace");
  logger.Error("error");
  ASSERT_EQ(low->records().size(), 3U);
  ASSERT_EQ(high->records().size(), 1U);
  EXPECT_EQ(low->records()[0]->level, Level::kDebug);
  EXPECT_EQ(low->records()[1]->level, Level::kTrace);
  // One record, shared by every writer that takes it.
  EXPECT_EQ(low->records()[2].get(), high->records()[0].get());
  EXPECT_EQ(high->records()[0]->message, "error");
}

TEST(LoggerCore, RejectedLevelTakesNoTimeAndBuildsNothing) {
  Logger logger;
  std::atomic<int> clock_reads = 0;
  logger.SetClock([&] {
    ++clock_reads;
    return March14();
  });
  // The threshold is Error, so the four calls below, up to Warning, are all rejected.
  logger.AddFilter("rec", Level::kError, std::make_shared<RecordingWriter>());
  int produced = 0;
  auto producer = [&] {
    ++produced;
    return std::string("expensive");
  };
  logger.Debug(producer);
  logger.Logc(Level::kInfo, producer);
  logger.Info("%d", 1);
  logger.Log(Level::kWarning, "s", "m");
  EXPECT_EQ(produced, 0);
  EXPECT_EQ(clock_reads.load(), 0);

  // The producer's text is needed both for the returned error and for the record, yet it must run
  // only once: the record reuses the built message.
  logger.Error(producer);
  EXPECT_EQ(produced, 1);
  EXPECT_EQ(clock_reads.load(), 1);
}

TEST(LoggerCore, RecordsCarryTheClockTimeAndTheCallersSite) {
  Fixture f;
  const int debug_line = callsite::DebugHere(f.logger);
  const int warn_line = callsite::WarnHere(f.logger);
  const int logf_line = callsite::LogfHere(f.logger);
  const int logc_line = callsite::LogcHere(f.logger);
  // `Log` is given its source as text, so it is stored as is, with no function name or line added.
  f.logger.Log(Level::kInfo, "given:7", "m");
  const auto records = f.writer->records();
  ASSERT_EQ(records.size(), 5U);
  // The full qualified name is expected, without the return type and the `Logger&` parameter.
  const std::string prefix = "logger::callsite::";
  EXPECT_EQ(records[0]->source,
            prefix + "DebugHere:" + std::to_string(debug_line));
  EXPECT_EQ(records[1]->source,
            prefix + "WarnHere:" + std::to_string(warn_line));
  EXPECT_EQ(records[2]->source,
            prefix + "LogfHere:" + std::to_string(logf_line));
  EXPECT_EQ(records[3]->source,
            prefix + "LogcHere:" + std::to_string(logc_line));
  EXPECT_EQ(records[4]->source, "given:7");
  EXPECT_EQ(records[0]->created.unix_nanos, March14().unix_nanos);
  EXPECT_EQ(records[0]->message, "from here");
}

TEST(LoggerCore, ReadableFunctionNameKeepsOnlyTheQualifiedName) {
  struct Case {
    std::string_view pretty;
    std::string_view want;
  };
  // The cases include lambda and template notes from different compilers, operators whose symbols
  // contain "<", "()" or a blank, and blanks inside template arguments. The last three have no "("
  // that directly follows a name outside a group, so they come back whole.
  const Case cases[] = {
      {"void worker::W::run(int)", "worker::W::run"},
      {"int main()", "main"},
      {"worker::W::run(int)::<lambda()>", "worker::W::run"},
      {"auto worker::W::run(int)::(anonymous class)::operator()() const",
       "worker::W::run"},
      {"static T worker::W::tf(T) [with T = int]", "worker::W::tf"},
      {"static T worker::W::tf(T) [T = int]", "worker::W::tf"},
      {"bool worker::W::operator<(const W &) const", "worker::W::operator<"},
      {"void ns::S::operator()()", "ns::S::operator()"},
      {"ns::S::operator bool() const", "ns::S::operator bool"},
      {"void (anonymous namespace)::helper()", "(anonymous namespace)::helper"},
      {"void {anonymous}::helper()", "{anonymous}::helper"},
      {"std::map<int, std::basic_string<char> > ns::f(int)", "ns::f"},
      {"void (* ns::g())(int)", "void (* ns::g())(int)"},
      {"", ""},
      {"((((", "(((("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pretty);
    EXPECT_EQ(ReadableFunctionName(c.pretty), c.want);
  }
}

TEST(LoggerCore, AddFilterReplacesWithoutClosingTheOldWriter) {
  Fixture f;
  auto replacement = std::make_shared<RecordingWriter>();
  // Uses the fixture's own filter name, so this replaces the entry instead of adding a second one.
  f.logger.AddFilter("rec", Level::kInfo, replacement);
  f.logger.Info("after");
  EXPECT_FALSE(f.writer->closed());
  EXPECT_TRUE(f.writer->records().empty());
  ASSERT_EQ(f.logger.filters().size(), 1U);
  EXPECT_EQ(f.logger.filters().at("rec").level, Level::kInfo);
  EXPECT_EQ(replacement->records().size(), 1U);
}

TEST(LoggerCore, CloseClosesEveryWriterAndEmptiesTheLogger) {
  Fixture f;
  auto other = std::make_shared<RecordingWriter>();
  f.logger.AddFilter("other", Level::kInfo, other);
  f.logger.Close();
  EXPECT_TRUE(f.writer->closed());
  EXPECT_TRUE(other->closed());
  EXPECT_TRUE(f.logger.filters().empty());
  // With no filters left the call still builds and returns its error, but no record is made.
  f.logger.Critical("nobody");

  // Closing is not final for the logger: a filter added afterwards receives records as usual.
  auto again = std::make_shared<RecordingWriter>();
  f.logger.AddFilter("again", Level::kInfo, again);
  f.logger.Info("refilled");
  EXPECT_EQ(again->records().size(), 1U);
}

TEST(LoggerCore, NullWriterAddsNoFilter) {
  Logger logger;
  logger.AddFilter("none", Level::kInfo, nullptr);
  EXPECT_TRUE(logger.filters().empty());
  // With an empty filter set the level is rejected before any writer is touched.
  logger.Info("no crash");
}

}  // namespace
}  // namespace logger
