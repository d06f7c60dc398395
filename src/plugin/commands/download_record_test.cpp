/*
 * Tests the download record at three levels: the decision alone, the attribute on real files, and
 * whole runs. The decision cases build their destinations and lookups by hand and touch no file.
 * The others share a fixture that gives them a scratch directory and skips them where user
 * attributes cannot be kept. The whole runs go through DownloadFile in the order it needs:
 * construct, open, Opened, copy with Wrote, Finished.
 */
#include "plugin/commands/download_record.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace plugin {
namespace {

namespace fs = std::filesystem;

using Action = DownloadPlan::Action;
using State = RecordLookup::State;

// A destination that is not the standard output. Its path is never opened; it only shows up in the
// expected messages.
Destination fileOf(std::int64_t size, bool exists = true) {
  return {false, "logs.gz", exists, size};
}

RecordLookup found(const char* session, bool complete) {
  return {State::kFound, {session, complete}};
}

// The session asked for is "A" in each case, so a record naming "B" belongs to someone else. The
// empty file carries a complete record of "B" and must still be fetched, which pins the rule that
// size zero outranks the record.
TEST(PlanDownload, DecidesFromTheFileAndItsRecord) {
  // Divided by 1,048,576 this gives 2.62, the figure the resume line shows, while the completion
  // line prints the full byte count.
  constexpr std::int64_t kSize = 2747269;  // 2.62 MiB
  struct Case {
    const char* name;
    Destination destination;
    RecordLookup lookup;
    Action action;
    bool record_on_open, recorded;
    std::string message;
  };
  const Case cases[] = {
      {"standard output", Destination{}, {}, Action::kFetch, false, false, ""},
      {"new file", fileOf(0, false), {}, Action::kFetch, true, false, ""},
      {"empty file of another session", fileOf(0), found("B", true),
       Action::kFetch, true, false, ""},
      {"a stranger's file",
       fileOf(8),
       {},
       Action::kRefuse,
       false,
       false,
       "logs.gz was not written by a download. Session A needs a new path."},
      {"another session's complete file", fileOf(kSize), found("B", true),
       Action::kRefuse, false, false,
       "logs.gz holds session B. Session A needs a new path."},
      {"another session's partial file", fileOf(kSize), found("B", false),
       Action::kRefuse, false, false,
       "logs.gz holds session B. Session A needs a new path."},
      {"complete", fileOf(kSize), found("A", true), Action::kComplete, false,
       false, "logs.gz already holds all 2747269 bytes of session A."},
      {"partial", fileOf(kSize), found("A", false), Action::kFetch, false, true,
       "Resuming session A at 2.62 MiB."},
      {"partial, small", fileOf(500), found("A", false), Action::kFetch, false,
       true, "Resuming session A at 500 B."},
      {"no records on the file system",
       fileOf(kSize),
       {State::kUnsupported, {}},
       Action::kFetch,
       false,
       false,
       "The session of logs.gz cannot be recorded or checked on its file "
       "system."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadPlan plan = PlanDownload(c.destination, "A", c.lookup);
    EXPECT_EQ(plan.action, c.action);
    EXPECT_EQ(plan.record_on_open, c.record_on_open);
    EXPECT_EQ(plan.recorded, c.recorded);
    EXPECT_EQ(plan.message, c.message);
  }
}

// Compresses `text` into one gzip member.
std::string gzip(const std::string& text) {
  // compressBound allows for the zlib wrapper; the extra 32 bytes cover the larger gzip header and
  // trailer, so a single deflate call with Z_FINISH has room to end the member.
  std::string out(compressBound(text.size()) + 32, '\0');
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
               Z_DEFAULT_STRATEGY);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // Without this cut the unused zero bytes of the buffer would follow the member as trailing data.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Gives each test a directory named after the process id, so test processes running side by side
// do not share files. SetUp tries an attribute in the same "user." namespace as the record and
// skips the test if it is refused; TearDown removes the directory after a skip too.
class RecordFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("download_record_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::string probe = path("probe");
    std::ofstream(probe) << "x";
    if (::setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0) {
      GTEST_SKIP() << dir_ << " keeps no user attributes";
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  // The temporary stream closes at the end of the statement, so the data is in the file before the
  // next step looks at it.
  static void write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
  }
  // Sets the raw attribute instead of calling WriteDownloadRecord, so tests can plant forms the
  // program does not write, and a change of the attribute's name would show. The assertion ends
  // only this helper, not the test that called it.
  static void setRecord(const std::string& path, const std::string& value) {
    ASSERT_EQ(::setxattr(path.c_str(), "user.logging.download", value.data(),
                         value.size(), 0),
              0);
  }

  fs::path dir_;
};

TEST_F(RecordFiles, ReadsWhatWasWrittenAndNothingElse) {
  struct Case {
    const char* name;
    const char* value;  // null: no attribute
    State state;
    DownloadRecord record;
  };
  // "s 2" shows that only the prefix is split off and later spaces belong to the session.
  // "complete " is exactly as long as its prefix, so it holds no session and counts as no record.
  const Case cases[] = {
      {"none", nullptr, State::kNone, {}},
      {"partial", "partial s-1", State::kFound, {"s-1", false}},
      {"complete", "complete s 2", State::kFound, {"s 2", true}},
      {"no session", "complete ", State::kNone, {}},
      {"unknown form", "done s-1", State::kNone, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = path(c.name);
    write(file, "data");
    if (c.value != nullptr) {
      setRecord(file, c.value);
    }
    auto lookup = ReadDownloadRecord(file);
    ASSERT_TRUE(lookup.has_value()) << lookup.error().message();
    EXPECT_EQ(lookup->state, c.state);
    EXPECT_EQ(lookup->record.session, c.record.session);
    EXPECT_EQ(lookup->record.complete, c.record.complete);
  }

  // A file that is not there must be an error, not kNone, which would pass for a file without a
  // record.
  std::string missing = path("missing");
  auto lookup = ReadDownloadRecord(missing);
  ASSERT_FALSE(lookup.has_value());
  EXPECT_EQ(lookup.error().message(), "read the session record of " + missing +
                                          ": no such file or directory");
}

TEST_F(RecordFiles, WritesARecordThatReadsBack) {
  std::string file = path("logs.gz");
  write(file, "data");
  int fd = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // Partial first, then complete on the same descriptor: the second round proves that a record is
  // replaced.
  for (bool complete : {false, true}) {
    ASSERT_TRUE(WriteDownloadRecord(fd, {"s-9", complete}));
    auto lookup = ReadDownloadRecord(file);
    ASSERT_TRUE(lookup.has_value());
    EXPECT_EQ(lookup->state, State::kFound);
    EXPECT_EQ(lookup->record.session, "s-9");
    EXPECT_EQ(lookup->record.complete, complete);
  }
  ::close(fd);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "data");
}

// One run from the decision to the end, as the download command drives it:
// the bytes of the run go through the check on their way to the file.
TEST_F(RecordFiles, FinishesOnlyWholeDataAsComplete) {
  // Deflate shrinks data by at most about 1032 to 1, so 100,000 letters still take some 97 bytes,
  // plus 18 for gzip's header and trailer. The cut at byte 100 below therefore falls inside the
  // member.
  const std::string data = gzip(std::string(100000, 'x') + "end\n");
  std::string damaged = data;
  // A gzip member ends with four bytes of CRC-32 and four of length, so this flips one bit in the
  // first CRC byte and leaves the compressed data intact.
  damaged[damaged.size() - 8] ^= 1;
  struct Case {
    const char* name;
    std::string before;  // already in the file, recorded as partial
    std::string body;
    // The failure text without the path in front, which is put there when comparing; nullopt where
    // the run must pass.
    std::optional<std::string> want;
    bool complete;
  };
  // Data that is not gzip at all passes and is marked complete. The damaged file reports the same
  // offset whether new or resumed, because offsets count from the start of the file, not of this
  // run's part.
  const Case cases[] = {
      {"whole, new file", "", data, std::nullopt, true},
      {"whole, resumed", data.substr(0, 100), data.substr(100), std::nullopt,
       true},
      {"not gzip", "", "plain log\n", std::nullopt, true},
      {"damaged, new file", "", damaged,
       " fails the gzip check at byte " + std::to_string(data.size() - 8) +
           ": its CRC-32 does not match its data. The file is kept.",
       false},
      {"damaged, resumed", damaged.substr(0, 10), damaged.substr(10),
       " fails the gzip check at byte " + std::to_string(data.size() - 8) +
           ": its CRC-32 does not match its data. The file is kept.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = path(c.name);
    Destination destination{false, file, false, 0};
    if (!c.before.empty()) {
      write(file, c.before);
      setRecord(file, "partial s-1");
      destination = {false, file, true,
                     static_cast<std::int64_t>(c.before.size())};
    }
    // The constructor reads the attribute, so the earlier bytes and their record have to be in
    // place by now.
    DownloadFile download(destination, "s-1");
    ASSERT_EQ(download.plan().action, Action::kFetch);
    auto opened = OpenDestination(destination, OpenMode::kAppendOrCreate);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(download.Opened(opened->fd()), std::nullopt);

    base::StringReader body(c.body);
    ASSERT_FALSE(CopyBody(body, opened->fd(), file,
                          [&download](std::size_t) { download.Wrote(); }));
    auto fault = download.Finished(opened->fd());
    EXPECT_EQ(fault, c.want ? std::optional(file + *c.want) : std::nullopt);

    // The record is there after a failed check too, but still says partial.
    auto lookup = ReadDownloadRecord(file);
    ASSERT_TRUE(lookup.has_value());
    EXPECT_EQ(lookup->state, State::kFound);
    EXPECT_EQ(lookup->record.session, "s-1");
    EXPECT_EQ(lookup->record.complete, c.complete);
  }
}

// The device exists with size zero, so the plan asks for a record; only the file type seen in
// Opened prevents it. The body starts with the two gzip magic bytes and then breaks off into text,
// so a check that ran could not pass it.
TEST_F(RecordFiles, LeavesPipesAndDevicesUnrecordedAndUnchecked) {
  Destination destination{false, "/dev/null", true, 0};
  DownloadFile download(destination, "s-1");
  auto opened = OpenDestination(destination, OpenMode::kAppendOrCreate);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(download.Opened(opened->fd()), std::nullopt);
  base::StringReader body("\x1f\x8b damaged");
  ASSERT_FALSE(CopyBody(body, opened->fd(), "/dev/null",
                        [&download](std::size_t) { download.Wrote(); }));
  EXPECT_EQ(download.Finished(opened->fd()), std::nullopt);
}

}  // namespace
}  // namespace plugin
