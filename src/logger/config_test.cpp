/*
 * Tests the configuration loader at three depths. Most tests call ApplyConfiguration on a document
 * in memory with a Recorder's environment, then compare the messages, the requested writer
 * settings and the filters added. Two tests load a real file through LoadConfiguration and watch
 * what arrives in a log file or at a local UDP socket. The death tests run the same entry point in
 * a child process, because there every error ends the process, and compare its whole error output
 * and exit status.
 */
#include "logger/config.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <limits>

#include "logger/test_support.hpp"
#include "platform/base/format.hpp"

namespace logger {
namespace {

using testing::Exactly;
using testing::RecordingWriter;
using testing::TempDir;
using testing::WriteFile;

// Collects the loader's messages and the writers it asks for, and hands
// out recording writers instead of real ones.
struct Recorder {
  // Receives loader messages and the creation failure note alike, so a comparison also checks
  // their relative order.
  std::string messages;
  std::vector<WriterSettings> specs;
  bool fail_creation = false;

  // The callbacks hold a pointer to this recorder, so it must outlive the environment and any load
  // that uses it.
  ConfigEnvironment Environment() {
    return ConfigEnvironment{
        [this](std::string_view text) { messages += text; },
        [this](const WriterSettings& settings) -> std::shared_ptr<LogWriter> {
          // Recorded before the failure switch is looked at, so refused requests are listed too.
          specs.push_back(settings);
          if (fail_creation) {
            messages += "<creation failed>\n";
            return nullptr;
          }
          return std::make_shared<RecordingWriter>();
        }};
  }
};

// Inserts its arguments without escaping. That lets `properties` carry ready-made XML, but the
// other arguments must not contain markup characters.
std::string Filter(std::string_view enabled, std::string_view tag,
                   std::string_view type, std::string_view level,
                   std::string_view properties = "") {
  return base::Format(
      "<filter enabled=\"%s\"><tag>%s</tag><type>%s</type><level>%s</level>%s"
      "</filter>",
      enabled, tag, type, level, properties);
}

std::string Document(std::string_view filters) {
  return "<logging>" + std::string(filters) + "</logging>";
}

TEST(XmlConfig, StrToNumSuffixReadsNumbersWithUnitSuffixes) {
  struct Case {
    std::string_view text;
    std::int64_t multiplier;
    std::int64_t want;
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Covers each unit in both cases, text that is no number, and both kinds of overflow. "2g" is 2
  // * 1024 * 1024 * 1024 = 2147483648. A product that is too large clamps to the limit on its
  // side, while twenty nines overflow in the parser itself and give 0.
  const Case cases[] = {
      {"10M", 1024, 10485760},
      {"10K", 1000, 10000},
      {"2g", 1024, 2147483648LL},
      {"3m", 1000, 3000000},
      {"5k", 1024, 5120},
      {"K", 1024, 0},
      {"1.5M", 1024, 0},
      {"7", 1000, 7},
      {"12", 1000, 12},
      {"-3k", 1000, -3000},
      {"+5", 1000, 5},
      {"+-5", 1000, 0},
      {"-", 1000, 0},
      {"", 1000, 0},
      {" 5", 1000, 0},
      {"5 ", 1000, 0},
      {"5x", 1000, 0},
      {"0x10", 1000, 0},
      {"99999999999G", 1024, kMax},
      {"-99999999999G", 1024, kMin},
      {"99999999999999999999", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToNumSuffix(c.text, c.multiplier), c.want);
  }
}

TEST(XmlConfig, LoadsEveryFilterTypeWithItsPropertiesAndDefaults) {
  Recorder recorder;
  Logger logger;
  // The odd values are deliberate: "yes" and "False" both count as enabled, an empty "rotate" and
  // a "daily" of "x" both mean true, and the tab before app.log survives trimming while the blanks
  // and line ends around it go.
  const std::string document =
      Document(Filter("true", "stdout", "console", "DEBUG") +
               Filter("yes", "file", "file", "INFO",
                      "<property name=\"filename\"> \r\n\tapp.log \n</property>"
                      "<property name=\"format\">%M </property>"
                      "<property name=\"rotate\"></property>"
                      "<property name=\"daily\">false</property>"
                      "<property name=\"maxsize\">10M</property>"
                      "<property name=\"maxlines\">10K</property>") +
               Filter("False", "xml", "xml", "TRACE",
                      "<property name=\"filename\">app.xml</property>"
                      "<property name=\"maxrecords\">2k</property>"
                      "<property name=\"daily\">x</property>") +
               Filter("true", "net", "socket", "CRITICAL",
                      "<property name=\"endpoint\">localhost:514</property>"));
  ASSERT_TRUE(
      ApplyConfiguration(logger, "cfg.xml", document, recorder.Environment()));
  EXPECT_EQ(recorder.messages, "");

  // Left untouched, since a console filter has nothing to set. The others state only what differs
  // from the defaults.
  WriterSettings console;
  WriterSettings file;
  file.kind = WriterSettings::Kind::kFile;
  file.filename = "\tapp.log";
  file.format = "%M";
  file.rotate = true;
  file.maxsize = 10485760;
  file.maxlines = 10000;
  WriterSettings xml;
  xml.kind = WriterSettings::Kind::kXml;
  xml.filename = "app.xml";
  xml.maxlines = 2000;
  xml.daily = true;
  WriterSettings socket;
  socket.kind = WriterSettings::Kind::kSocket;
  socket.endpoint = "localhost:514";
  socket.protocol = "udp";
  // The defaulted equality compares every field, so a property that landed in the wrong field, or
  // a default that was disturbed, would show up here. The order is that of the document.
  EXPECT_EQ(recorder.specs,
            (std::vector<WriterSettings>{console, file, xml, socket}));

  // Reduced to tag and level so that the whole set can be compared at once. All four filters
  // appear, including the one marked "False".
  std::map<std::string, Level> levels;
  for (const auto& [name, filter] : logger.filters()) {
    levels[name] = filter.level;
  }
  EXPECT_EQ(levels, (std::map<std::string, Level>{{"stdout", Level::kDebug},
                                                  {"file", Level::kInfo},
                                                  {"xml", Level::kTrace},
                                                  {"net", Level::kCritical}}));
}

TEST(XmlConfig, WarnsAboutUnknownPropertiesAndGoesOn) {
  Recorder recorder;
  Logger logger;
  // Each filter has one property its type does not know. "format" is valid for a file filter but
  // not for an XML one, and "Filename" differs from "filename" only in case.
  const std::string document =
      Document(Filter("true", "c", "console", "INFO",
                      "<property name=\"color\">red</property>") +
               Filter("true", "x", "xml", "INFO",
                      "<property name=\"filename\">a.xml</property>"
                      "<property name=\"format\">%M</property>") +
               Filter("true", "f", "file", "INFO",
                      "<property name=\"filename\">a.log</property>"
                      "<property name=\"Filename\">b.log</property>") +
               Filter("true", "s", "socket", "INFO",
                      "<property name=\"endpoint\">h:1</property>"
                      "<property name=\"protocol\">tcp</property>"
                      "<property name=\"retry\">1</property>"));
  ASSERT_TRUE(
      ApplyConfiguration(logger, "cfg.xml", document, recorder.Environment()));
  EXPECT_EQ(recorder.messages,
            "LoadConfiguration: Warning: Unknown property \"color\" for "
            "console filter in cfg.xml\n"
            "LoadConfiguration: Warning: Unknown property \"format\" for xml "
            "filter in cfg.xml\n"
            "LoadConfiguration: Warning: Unknown property \"Filename\" for "
            "file filter in cfg.xml\n"
            "LoadConfiguration: Warning: Unknown property \"retry\" for "
            "socket filter in cfg.xml\n");
  // Stops the test on a wrong count, because the next lines index into the list.
  ASSERT_EQ(recorder.specs.size(), 4U);
  // The misspelt property came later but did not overwrite the value.
  EXPECT_EQ(recorder.specs[2].filename, "a.log");
  EXPECT_EQ(recorder.specs[3].protocol, "tcp");
  EXPECT_EQ(logger.filters().size(), 4U);
}

TEST(XmlConfig, DisabledFiltersAreCheckedButNotAdded) {
  Recorder recorder;
  Logger logger;
  const std::string document =
      Document(Filter("false", "off", "file", "INFO",
                      "<property name=\"filename\">a.log</property>") +
               Filter("true", "dup", "console", "INFO") +
               Filter("true", "dup", "console", "ERROR"));
  ASSERT_TRUE(
      ApplyConfiguration(logger, "cfg.xml", document, recorder.Environment()));
  // The disabled file filter asked for no writer; the two requests come from the console filters.
  EXPECT_EQ(recorder.specs.size(), 2U);
  // Both console filters use the tag "dup", so the second replaces the first and its level is the
  // one that remains.
  ASSERT_EQ(logger.filters().size(), 1U);
  EXPECT_EQ(logger.filters().at("dup").level, Level::kError);
}

TEST(XmlConfig, KeepsWhitespaceTagsAndIgnoresOtherContent) {
  Recorder recorder;
  Logger logger;
  // Mixes in what the loader must pass over: a comment, an unrelated element, an extra attribute
  // and a root of another name. The tag is a single blank, which is a valid name, and the level is
  // put together from a CDATA section and plain text.
  const std::string document =
      "<?xml version=\"1.0\"?>\n<!-- c -->\n<anything>\n  <note>x</note>\n"
      "  <filter enabled=\"true\" extra=\"1\">\n"
      "    <tag> </tag>\n    <type>console</type>\n"
      "    <level><![CDATA[WARN]]>ING</level>\n"
      "  </filter>\n</anything>\n";
  ASSERT_TRUE(
      ApplyConfiguration(logger, "cfg.xml", document, recorder.Environment()));
  EXPECT_EQ(recorder.messages, "");
  ASSERT_EQ(logger.filters().count(" "), 1U);
  EXPECT_EQ(logger.filters().at(" ").level, Level::kWarning);
}

TEST(XmlConfig, ReportsEveryErrorOfTheFailingFilterThenStops) {
  struct Case {
    const char* name;
    std::string document;
    std::string want;
    std::size_t filters_added;
  };
  // A missing level is reported twice, once as a missing child and once as an unknown name, which
  // is why the second message ends in an empty value.
  const std::string missing_level =
      "LoadConfiguration: Error: Required child <level> for filter missing in "
      "cfg.xml\n"
      "LoadConfiguration: Error: Required child <level> for filter has "
      "unknown value in cfg.xml: \n";
  // Cases with several faults pin down the order of the messages. In the wrong-case level, a good
  // filter comes before the bad one and a bogus type after it: the first must stay added and the
  // last must never be reported. The disabled file filter has a filename of two blanks, which
  // trims to nothing and fails although no writer would be made.
  const Case cases[] = {
      {"enabled missing",
       Document("<filter><tag>t</tag><type>console</type><level>INFO</level>"
                "</filter>"),
       "LoadConfiguration: Error: Required attribute enabled for filter "
       "missing in cfg.xml\n",
       0},
      {"level missing",
       Document("<filter enabled=\"true\"><tag>t</tag><type>console</type>"
                "</filter>"),
       missing_level, 0},
      {"everything missing", Document("<filter enabled=\"\"/>"),
       "LoadConfiguration: Error: Required attribute enabled for filter "
       "missing in cfg.xml\n"
       "LoadConfiguration: Error: Required child <tag> for filter missing in "
       "cfg.xml\n"
       "LoadConfiguration: Error: Required child <type> for filter missing "
       "in cfg.xml\n" +
           missing_level,
       0},
      {"level in the wrong case",
       Document(Filter("true", "ok", "console", "INFO") +
                Filter("true", "t", "console", "Debug") +
                Filter("true", "later", "bogus", "INFO")),
       "LoadConfiguration: Error: Required child <level> for filter has "
       "unknown value in cfg.xml: Debug\n",
       1},
      {"unknown type", Document(Filter("true", "t", "syslog", "INFO")),
       "LoadConfiguration: Error: Could not load XML configuration in "
       "cfg.xml: unknown filter type \"syslog\"\n",
       0},
      {"disabled file filter without filename",
       Document(Filter("false", "t", "file", "INFO",
                       "<property name=\"filename\">  </property>")),
       "LoadConfiguration: Error: Required property \"filename\" for file "
       "filter missing in cfg.xml\n",
       0},
      {"xml filter without filename",
       Document(Filter("true", "t", "xml", "INFO")),
       "LoadConfiguration: Error: Required property \"filename\" for xml "
       "filter missing in cfg.xml\n",
       0},
      {"socket filter without endpoint",
       Document(Filter("true", "t", "socket", "INFO",
                       "<property name=\"port\">1</property>")),
       "LoadConfiguration: Warning: Unknown property \"port\" for socket "
       "filter in cfg.xml\n"
       "LoadConfiguration: Error: Required property \"endpoint\" for socket "
       "filter missing in cfg.xml\n",
       0},
      {"not XML", "<logging><filter>",
       "LoadConfiguration: Error: Could not parse XML configuration in "
       "\"cfg.xml\": Start-end tags mismatch at offset 16\n",
       0},
      {"no element", "  ",
       "LoadConfiguration: Error: Could not parse XML configuration in "
       "\"cfg.xml\": No document element found at offset 2\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so messages and filters from one cannot leak into the next.
    Recorder recorder;
    Logger logger;
    EXPECT_FALSE(ApplyConfiguration(logger, "cfg.xml", c.document,
                                    recorder.Environment()));
    EXPECT_EQ(recorder.messages, c.want);
    EXPECT_EQ(logger.filters().size(), c.filters_added);
  }
}

TEST(XmlConfig, WriterThatCannotBeCreatedFailsTheLoad) {
  Recorder recorder;
  // Set before the load, since the callback reads it when the writer is requested.
  recorder.fail_creation = true;
  Logger logger;
  EXPECT_FALSE(ApplyConfiguration(
      logger, "cfg.xml", Document(Filter("true", "c", "console", "INFO")),
      recorder.Environment()));
  // The creator's own message is the only one; the loader adds none, so a failure is not reported
  // twice.
  EXPECT_EQ(recorder.messages, "<creation failed>\n");
  EXPECT_TRUE(logger.filters().empty());
}

TEST(XmlConfig, LoadingReplacesFiltersAndWritesThroughRealWriters) {
  TempDir dir;
  const std::string log = dir.File("app.log");
  const std::string config = dir.File("cfg.xml");
  // The document is built at run time because the log's path lies in the temporary directory. The
  // short pattern leaves out the time, so the expected line is fixed.
  WriteFile(config,
            Document(Filter("true", "file", "file", "INFO",
                            "<property name=\"filename\">" + log +
                                "</property><property name=\"format\">%L %M"
                                "</property>")));
  Logger logger;
  auto before = std::make_shared<RecordingWriter>();
  // Stands for a filter from before the load. The test keeps its own pointer so that it can still
  // ask about the writer once the logger has let go of it.
  logger.AddFilter("before", Level::kFinest, before);
  logger.LoadConfiguration(config);
  // Shows that loading closes the old writers, and the count below that their filters are gone.
  EXPECT_TRUE(before->closed());
  ASSERT_EQ(logger.filters().size(), 1U);
  // Below the configured INFO level, so it must not reach the file.
  logger.Debug("dropped");
  logger.Info("kept");
  // Removing the last holder of the writer waits for its task to finish.
  logger.Close();
  EXPECT_EQ(testing::ReadFile(log), "INFO kept\n");
}

TEST(XmlConfig, SocketFilterWithoutProtocolSendsDatagrams) {
  const int receiver = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero here, so the system picks a free one; getsockname then reads it back
  // for the endpoint text. Binding before the load means the datagram has somewhere to arrive.
  ASSERT_EQ(
      ::bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address),
      0);
  socklen_t size = sizeof address;
  ::getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &size);
  const std::string endpoint =
      "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  TempDir dir;
  const std::string config = dir.File("cfg.xml");
  // No protocol property is given, so the default "udp" has to reach the real socket writer.
  WriteFile(config, Document(Filter("true", "net", "socket", "INFO",
                                    "<property name=\"endpoint\">" + endpoint +
                                        "</property>")));
  Logger logger;
  // Fixes the creation time, which is part of the expected datagram.
  logger.SetClock(FixedClock(testing::March14()));
  logger.LoadConfiguration(config);
  logger.Log(Level::kInfo, "s", "over udp");
  pollfd entry{receiver, POLLIN, 0};
  // Waits for the datagram up to a deadline, so a lost one fails the test instead of leaving recv
  // blocked.
  ASSERT_EQ(::poll(&entry, 1, static_cast<int>(testing::kDeadline.count())), 1);
  char buffer[512];
  // One call returns one whole datagram, so no loop is needed to collect the record.
  const ssize_t n = ::recv(receiver, buffer, sizeof buffer, 0);
  logger.Close();
  ::close(receiver);
  // Must come before the conversion below, where a negative count would turn into a huge length.
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)),
            "{\"Level\":4,\"Created\":\"2017-03-14T09:05:07Z\",\"Source\":"
            "\"s\",\"Message\":\"over udp\"}");
}

// The loader runs in a child process. Names are relative to a fresh
// directory made the working directory, so the child, which sets up its own,
// writes exactly the texts the parent expects.
class XmlConfigDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In this style the child starts the test program afresh and runs the fixture again, instead
    // of carrying on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::error_code error;
    previous_ = std::filesystem::current_path(error);
    std::filesystem::current_path(dir_.path(), error);
    ASSERT_FALSE(error) << error.message();
  }
  void TearDown() override {
    std::error_code ignored;
    // Runs before `dir_` is destroyed, so the process is no longer inside that directory when the
    // member goes away.
    std::filesystem::current_path(previous_, ignored);
  }

  TempDir dir_;
  std::filesystem::path previous_;
};

TEST_F(XmlConfigDeathTest, ErrorsEndTheProcessWithStatusOne) {
  struct Case {
    const char* name;
    std::string contents;  // Not written when empty.
    std::string want;
  };
  // For the file that cannot be opened, the text comes from the writer alone. In the last case the
  // first filter is complete and its writer exists when the second one fails, so it also shows
  // that the process still ends with status 1; the warning about "size" proves that the first was
  // handled.
  const Case cases[] = {
      {"missing file", "",
       "LoadConfiguration: Error: Could not open \"cfg.xml\" for reading: "
       "open cfg.xml: No such file or directory\n"},
      {"not XML", "<a>",
       "LoadConfiguration: Error: Could not parse XML configuration in "
       "\"cfg.xml\": Start-end tags mismatch at offset 2\n"},
      {"level Debug", Document(Filter("true", "t", "console", "Debug")),
       "LoadConfiguration: Error: Required child <level> for filter has "
       "unknown value in cfg.xml: Debug\n"},
      {"level missing",
       Document("<filter enabled=\"true\"><tag>t</tag><type>file</type>"
                "</filter>"),
       "LoadConfiguration: Error: Required child <level> for filter missing "
       "in cfg.xml\n"
       "LoadConfiguration: Error: Required child <level> for filter has "
       "unknown value in cfg.xml: \n"},
      {"disabled file filter without filename",
       Document(Filter("false", "t", "file", "INFO")),
       "LoadConfiguration: Error: Required property \"filename\" for file "
       "filter missing in cfg.xml\n"},
      {"file that cannot be opened",
       Document(Filter("true", "t", "file", "INFO",
                       "<property name=\"filename\">no/a.log</property>")),
       "FileLogWriter(\"no/a.log\"): open no/a.log: No such file or "
       "directory\n"},
      {"earlier filters are set up first",
       Document(Filter("true", "ok", "file", "INFO",
                       "<property name=\"filename\">ok.log</property>"
                       "<property name=\"size\">1</property>") +
                Filter("true", "bad", "console", "LOUD")),
       "LoadConfiguration: Warning: Unknown property \"size\" for file filter "
       "in cfg.xml\n"
       "LoadConfiguration: Error: Required child <level> for filter has "
       "unknown value in cfg.xml: LOUD\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // Removes what the previous case left, so a case without contents really finds no file.
    std::filesystem::remove("cfg.xml", ignored);
    if (!c.contents.empty()) {
      // Done inside the loop, ahead of the exit check, because the child repeats these steps in
      // its own directory and needs the file there as well.
      WriteFile("cfg.xml", c.contents);
    }
    Logger logger;
    // The expected text must match the whole error output, so an extra or missing message fails
    // the case.
    EXPECT_EXIT(logger.LoadConfiguration("cfg.xml"),
                ::testing::ExitedWithCode(1), Exactly(c.want));
  }
}

TEST_F(XmlConfigDeathTest, DirectoryCannotBeRead) {
  // Opening a directory for reading succeeds and only the read fails, which makes this a simple
  // way to reach the read error branch.
  std::filesystem::create_directory("sub");
  Logger logger;
  EXPECT_EXIT(logger.LoadConfiguration("sub"), ::testing::ExitedWithCode(1),
              Exactly("LoadConfiguration: Error: Could not read \"sub\": read "
                      "sub: Is a directory\n"));
}

}  // namespace
}  // namespace logger
