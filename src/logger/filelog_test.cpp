/*
 * Runs real writers on files in a temporary directory and compares the complete file contents,
 * names and error output with what is expected. A typical test creates a writer, applies its
 * settings before sending records, then closes it and waits for its task. That wait must precede
 * reading, because the task writes the records and the final trailer on its own thread. Fixed or
 * manual clocks control the dates of headers, trailers and daily rotation, while records carry
 * their own time.
 */
#include "logger/filelog.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "logger/test_support.hpp"
#include "platform/base/format.hpp"

namespace logger {
namespace {

using testing::kDeadline;
using testing::kNanosPerDay;
using testing::MakeRecord;
using testing::March14;
using testing::ReadFile;
using testing::Shared;
using testing::TempDir;
using testing::WriteFile;

// Sends `messages` at INFO, closes the writer and waits for its task.
void WriteAndFinish(FileLogWriter& writer,
                    const std::vector<std::string>& messages) {
  for (const std::string& message : messages) {
    writer.LogWrite(Shared(MakeRecord(Level::kInfo, message)));
  }
  writer.Close();
  // The task closes the file before it ends, so the trailer is in place once this succeeds. The
  // assertion leaves only this helper, not the calling test.
  ASSERT_TRUE(writer.WaitFor(kDeadline));
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order. Sorted, "app.log" comes before "app.log.001", since
  // a prefix sorts first.
  std::sort(names.begin(), names.end());
  return names;
}

// No clock is passed, yet the dates are fixed: they come from the records, and with no header or
// trailer the writer's own clock leaves no trace in the file.
TEST(FileWriter, WritesRecordsWithTheDefaultPattern) {
  TempDir dir;
  auto writer = NewFileLogWriter(dir.File("app.log"), false);
  ASSERT_NE(writer, nullptr);
  WriteAndFinish(*writer, {"hello", "world"});
  EXPECT_EQ(ReadFile(dir.File("app.log")),
            "[2017/03/14 09:05:07 UTC] [INFO] (worker.run:42) hello\n"
            "[2017/03/14 09:05:07 UTC] [INFO] (worker.run:42) world\n");
}

TEST(FileWriter, FramesFileWithHeaderAndTrailer) {
  TempDir dir;
  auto writer =
      NewFileLogWriter(dir.File("app.log"), false, FixedClock(March14()));
  ASSERT_NE(writer, nullptr);
  // Frame lines go through the same formatter as records, with a record of level finest, hence
  // FNST. The header appears although the file is already open, because no record has been written
  // yet.
  writer->SetFormat("%L %M").SetHeadFoot("open %L %D", "close %t");
  WriteAndFinish(*writer, {"one"});
  EXPECT_EQ(ReadFile(dir.File("app.log")),
            "open FNST 2017/03/14\nINFO one\nclose 09:05\n");
}

TEST(FileWriter, RotatesAfterMaxLines) {
  TempDir dir;
  auto writer = NewFileLogWriter(dir.File("app.log"), true);
  ASSERT_NE(writer, nullptr);
  writer->SetFormat("%M").SetRotateLines(3);
  // The fourth record finds three lines in the file and rotates before it is written, so it starts
  // the new file.
  WriteAndFinish(*writer, {"1", "2", "3", "4"});
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"app.log", "app.log.001"}));
  EXPECT_EQ(ReadFile(dir.File("app.log.001")), "1\n2\n3\n");
  EXPECT_EQ(ReadFile(dir.File("app.log")), "4\n");
}

// Callers may interleave freely, but each one's records must keep their order across the files.
// The numbers are therefore collected per caller and compared with 0 to 299.
TEST(FileWriter, ManyCallersRecordsAllReachTheFilesInOrderAndByTheLimit) {
  constexpr int kCallers = 4;
  constexpr int kRecords = 300;
  constexpr int kMaxLines = 100;
  TempDir dir;
  auto writer = NewFileLogWriter(dir.File("app.log"), true);
  ASSERT_NE(writer, nullptr);
  writer->SetFormat("%M").SetRotateLines(kMaxLines);
  std::vector<std::future<void>> callers;
  callers.reserve(kCallers);
  for (int c = 0; c < kCallers; ++c) {
    callers.push_back(std::async(std::launch::async, [&writer, c] {
      for (int n = 0; n < kRecords; ++n) {
        writer->LogWrite(Shared(MakeRecord(
            Level::kInfo, std::to_string(c) + " " + std::to_string(n))));
      }
    }));
  }
  for (auto& caller : callers) {
    ASSERT_EQ(caller.wait_for(kDeadline), std::future_status::ready);
  }
  writer->Close();
  ASSERT_TRUE(writer->WaitFor(kDeadline));

  // Oldest first: the numbered files in order, then the current one.
  std::vector<std::string> files;
  // The zero-padded numbers make the sorted order the order of rotation. The current file would
  // sort first, so it is left out here and added last.
  for (const std::string& name : Names(dir.path())) {
    if (name != "app.log") {
      files.push_back(name);
    }
  }
  files.push_back("app.log");
  // 4 callers with 300 records each give 1200 lines, or 12 files of 100. The last is full too and
  // no empty one follows, since rotation waits for a further record.
  ASSERT_EQ(files.size(), std::size_t{kCallers * kRecords / kMaxLines});
  std::vector<std::vector<int>> numbers(kCallers);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    std::istringstream lines(ReadFile(dir.File(name)));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      const std::size_t blank = line.find(' ');
      ASSERT_NE(blank, std::string::npos);
      numbers.at(std::stoul(line.substr(0, blank)))
          .push_back(std::stoi(line.substr(blank + 1)));
    }
    EXPECT_EQ(count, kMaxLines);
  }
  std::vector<int> want(kRecords);
  std::iota(want.begin(), want.end(), 0);
  for (int c = 0; c < kCallers; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(numbers[static_cast<std::size_t>(c)], want);
  }
}

TEST(FileWriter, ChecksMaxSizeBeforeWriting) {
  TempDir dir;
  auto writer = NewFileLogWriter(dir.File("app.log"), true);
  ASSERT_NE(writer, nullptr);
  // 59 characters and the line feed: 60 bytes a record.
  const std::string a(59, 'a');
  const std::string b(59, 'b');
  const std::string c(59, 'c');
  // The empty trailer adds nothing, not even a line feed, because an empty pattern formats to an
  // empty text.
  writer->SetFormat("%M").SetRotateSize(100).SetHeadFoot("head", "");
  // The sizes seen before the three writes are 0, 60 and 120, so only the third record reaches the
  // limit of 100 and rotates.
  WriteAndFinish(*writer, {a, b, c});
  // Header bytes do not count towards the limit.
  EXPECT_EQ(ReadFile(dir.File("app.log.001")), "head\n" + a + "\n" + b + "\n");
  EXPECT_EQ(ReadFile(dir.File("app.log")), "head\n" + c + "\n");
}

TEST(FileWriter, RotationTakesTheFirstFreeNumber) {
  TempDir dir;
  WriteFile(dir.File("app.log"), "old\n");
  WriteFile(dir.File("app.log.001"), "one\n");
  WriteFile(dir.File("app.log.003"), "three\n");
  auto writer = NewFileLogWriter(dir.File("app.log"), true);
  ASSERT_NE(writer, nullptr);
  // Creation moved the existing file aside.
  EXPECT_EQ(ReadFile(dir.File("app.log.002")), "old\n");
  writer->SetFormat("%M");
  writer->LogWrite(Shared(MakeRecord(Level::kInfo, "first")));
  // The request travels through the same queue as the records, so "first" is in the old file and
  // "second" goes to the new one, even though this call may return before the rotation is done.
  // Numbers 001 to 003 are taken by now, which leaves 004.
  writer->Rotate();
  WriteAndFinish(*writer, {"second"});
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"app.log", "app.log.001", "app.log.002",
                                      "app.log.003", "app.log.004"}));
  EXPECT_EQ(ReadFile(dir.File("app.log.001")), "one\n");
  EXPECT_EQ(ReadFile(dir.File("app.log.003")), "three\n");
  EXPECT_EQ(ReadFile(dir.File("app.log.004")), "first\n");
  EXPECT_EQ(ReadFile(dir.File("app.log")), "second\n");
}

TEST(FileWriter, NonRotatingWriterAppendsAndReframes) {
  TempDir dir;
  WriteFile(dir.File("app.log"), "old\n");
  auto writer =
      NewFileLogWriter(dir.File("app.log"), false, FixedClock(March14()));
  ASSERT_NE(writer, nullptr);
  // The header follows "old" at once. With a limit of one line, "b" then makes the writer close
  // with T and reopen the same file with H, and the final close adds the last T.
  writer->SetFormat("%M").SetHeadFoot("H", "T").SetRotateLines(1);
  WriteAndFinish(*writer, {"a", "b"});
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"app.log"}));
  EXPECT_EQ(ReadFile(dir.File("app.log")), "old\nH\na\nT\nH\nb\nT\n");
}

// Only the day of the month is compared with the day the file was opened. 31 days after March 14
// is April 14, so 14 equals 14 and the file is not rotated.
TEST(FileWriter, DailyRotationFollowsTheDayOfTheMonth) {
  struct Case {
    const char* name;
    std::int64_t later;  // Nanoseconds after the file was opened.
    std::string_view want;
  };
  const Case cases[] = {
      {"next day", kNanosPerDay,
       "H 03/14/17\nT 03/15/17\nH 03/15/17\nrecord\nT 03/15/17\n"},
      {"same day next month", 31 * kNanosPerDay,
       "H 03/14/17\nrecord\nT 04/14/17\n"},
      {"same day", 3600LL * 1'000'000'000, "H 03/14/17\nrecord\nT 03/14/17\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::ManualClock clock(March14());
    auto writer = NewFileLogWriter(dir.File("app.log"), false, clock.AsClock());
    ASSERT_NE(writer, nullptr);
    writer->SetFormat("%M").SetHeadFoot("H %d", "T %d").SetRotateDaily(true);
    // The file was opened on the 14th, and the clock moves before the record is sent. A trailer is
    // dated when it is written, so the first one in the "next day" case already shows the 15th.
    clock.Set(March14(c.later));
    WriteAndFinish(*writer, {"record"});
    EXPECT_EQ(ReadFile(dir.File("app.log")), c.want);
  }
}

TEST(FileWriter, DailyRotationKeepsTheOldDayUnderANumber) {
  TempDir dir;
  testing::ManualClock clock(March14());
  auto writer = NewFileLogWriter(dir.File("app.log"), true, clock.AsClock());
  ASSERT_NE(writer, nullptr);
  writer->SetFormat("%M").SetRotateDaily(true);
  clock.Set(March14(kNanosPerDay));
  WriteAndFinish(*writer, {"tomorrow"});
  // The first file received neither a header nor a record, but rotation renames it all the same,
  // which leaves an empty numbered file.
  EXPECT_EQ(ReadFile(dir.File("app.log.001")), "");
  EXPECT_EQ(ReadFile(dir.File("app.log")), "tomorrow\n");
}

TEST(FileWriter, XmlWriterFramesRecordsWithoutEscaping) {
  TempDir dir;
  auto writer =
      NewXMLLogWriter(dir.File("app.xml"), false, FixedClock(March14()));
  ASSERT_NE(writer, nullptr);
  // The message holds characters that are special in XML, and the formatter copies them into the
  // output unchanged.
  WriteAndFinish(*writer, {"a<b & c"});
  EXPECT_EQ(ReadFile(dir.File("app.xml")),
            "<log created=\"2017/03/14 09:05:07 UTC\">\n"
            "\t<record level=\"INFO\">\n"
            "        <timestamp>2017/03/14 09:05:07 UTC</timestamp>\n"
            "        <source>worker.run:42</source>\n"
            "        <message>a<b & c</message>\n"
            "    </record>\n"
            "</log>\n");
}

TEST(FileWriter, FailedOpenReportsAndGivesNoWriter) {
  TempDir dir;
  // Opening can create the file but not its missing parent directory, so it fails even without
  // rotation.
  const std::string path = dir.File("missing/app.log");
  ::testing::internal::CaptureStderr();
  auto writer = NewFileLogWriter(path, false);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(writer, nullptr);
  EXPECT_EQ(err, base::Format("FileLogWriter(%q): open %s: No such file or "
                              "directory\n",
                              path, path));
}

TEST(FileWriter, NoFreeNumberFailsTheRotation) {
  TempDir dir;
  const std::string path = dir.File("app.log");
  // Without an existing file there would be nothing to rename, and the search for a free number
  // would not run.
  WriteFile(path, "");
  for (int n = 1; n <= 999; ++n) {
    WriteFile(path + base::Format(".%03d", n), "");
  }
  ::testing::internal::CaptureStderr();
  auto writer = NewFileLogWriter(path, true);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(writer, nullptr);
  // The first line feed belongs to the rotation error itself and the second is added by the
  // report, hence the blank line.
  EXPECT_EQ(err, base::Format("FileLogWriter(%q): Rotate: Cannot find free "
                              "log number to rename %s\n\n",
                              path, path));
}

TEST(FileWriter, StoppedTaskNeverBlocksCallers) {
  // Every write to /dev/full fails, so the first record stops the task.
  ::testing::internal::CaptureStderr();
  // Creation succeeds because opening the device works and the empty header writes no bytes.
  auto writer = NewFileLogWriter("/dev/full", false);
  ASSERT_NE(writer, nullptr);
  auto flood = std::async(std::launch::async, [&] {
    // Ten times the length the queue is built with, so callers would get stuck if a stopped task
    // left them waiting for room.
    for (std::size_t i = 0; i < 10 * kLogBufferLength; ++i) {
      writer->LogWrite(Shared(MakeRecord(Level::kInfo, "lost")));
    }
    writer->Rotate();
  });
  // The results are stored and checked only at the end, so that Close, the join of the flooding
  // thread and the release of the captured stream happen even when a wait times out.
  const bool flood_done =
      flood.wait_for(kDeadline) == std::future_status::ready;
  // The task ends on its own, without Close.
  const bool task_ended = writer->WaitFor(kDeadline);
  writer->Close();
  flood.wait();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(flood_done);
  EXPECT_TRUE(task_ended);
  // A single report despite the many records, as the first failure ends the task.
  EXPECT_EQ(err,
            "FileLogWriter(\"/dev/full\"): write /dev/full: No space left on "
            "device\n");
}

}  // namespace
}  // namespace logger
