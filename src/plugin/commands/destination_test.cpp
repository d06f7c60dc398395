/*
 * Exercises the destination functions on real files in a temporary directory: what
 * PrepareDestination reports and sends, what each open mode does to old content, and how CopyBody
 * copies, counts and fails. Files are read back from disk, so the checks cover what was really
 * written.
 */
#include "plugin/commands/destination.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/http/header.hpp"

namespace plugin {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory and removes it afterwards. The process id in its name keeps
// test processes running at the same time apart.
class TransferFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("transfer_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  static void write(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

// A file that does not exist still sends SIZE, as "0", and so does one in a directory that does
// not exist; only "-" sends neither header.
TEST_F(TransferFiles, PrepareSendsTheSizeOfAFileOnly) {
  write(path("old"), "12345");
  struct Case {
    std::string output;
    bool exists;
    std::int64_t size;
    const char* size_header;  // null: not sent
  };
  const Case cases[] = {
      {"-", false, 0, nullptr},
      {path("old"), true, 5, "5"},
      {path("new"), false, 0, "0"},
      {path("missing/new"), false, 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    http::Request request;
    Destination destination = PrepareDestination(c.output, request);
    EXPECT_EQ(destination.to_stdout, c.output == "-");
    EXPECT_EQ(destination.exists, c.exists);
    EXPECT_EQ(destination.size, c.size);
    EXPECT_EQ(http::HasHeader(request.headers, "SIZE"),
              c.size_header != nullptr);
    EXPECT_EQ(http::HasHeader(request.headers, "OUTPUT"),
              c.size_header != nullptr);
    if (c.size_header != nullptr) {
      // The names are spelled in another case than the one they were set with, so this also relies
      // on lookup ignoring case.
      EXPECT_EQ(http::GetHeader(request.headers, "Size"), c.size_header);
      EXPECT_EQ(http::GetHeader(request.headers, "Output"), c.output);
    }
  }
}

TEST_F(TransferFiles, OpenModesKeepOrEmptyAsAsked) {
  struct Case {
    OpenMode mode;
    bool existing;
    const char* error;  // null: opens
    const char* after;  // the file after writing "new"
  };
  const Case cases[] = {
      {OpenMode::kAppend, true, nullptr, "oldnew"},
      {OpenMode::kAppend, false, "no such file or directory", nullptr},
      {OpenMode::kAppendOrCreate, true, nullptr, "oldnew"},
      {OpenMode::kAppendOrCreate, false, nullptr, "new"},
      {OpenMode::kCreateOrEmpty, true, nullptr, "new"},
      {OpenMode::kCreateOrEmpty, false, nullptr, "new"},
  };
  for (const Case& c : cases) {
    // Packs both inputs into one number: 11 is kAppendOrCreate with an existing file, 20 is
    // kCreateOrEmpty without one.
    SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.existing);
    Destination destination{.to_stdout = false, .path = path("file")};
    // All rows use the same path, so what the previous row wrote must go first.
    fs::remove(destination.path);
    if (c.existing) {
      write(destination.path, "old");
    }
    auto file = OpenDestination(destination, c.mode);
    if (c.error != nullptr) {
      ASSERT_FALSE(file);
      EXPECT_EQ(file.error().message(),
                "open " + destination.path + ": " + c.error);
      // A refused append must not leave an empty file behind.
      EXPECT_FALSE(fs::exists(destination.path));
      continue;
    }
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_EQ(::write(file->fd(), "new", 3), 3);
    EXPECT_EQ(read(destination.path), c.after);
  }
}

TEST_F(TransferFiles, CopyWritesEverythingAndCountsEachPiece) {
  Destination destination{.to_stdout = false, .path = path("copy")};
  auto file = OpenDestination(destination, OpenMode::kAppendOrCreate);
  ASSERT_TRUE(file);
  // More than one buffer's worth, so the loop goes round.
  std::string data;
  // 700 KiB against a buffer of 256 KiB needs at least three reads with data. The running numbers
  // make lost, repeated or swapped pieces show up in the comparison.
  for (int i = 0; data.size() < 700 * 1024; ++i) {
    data += std::to_string(i) + "\n";
  }
  base::StringReader body(data);
  std::size_t counted = 0;
  auto failure = CopyBody(body, file->fd(), destination.path,
                          [&](std::size_t n) { counted += n; });
  EXPECT_FALSE(failure);
  // The callback gets the length of each piece, not a running total, so the sum must equal the
  // size of the data.
  EXPECT_EQ(counted, data.size());
  EXPECT_EQ(read(destination.path), data);
}

TEST_F(TransferFiles, CopyNamesTheFailedWrite) {
  // The descriptor is valid but open for reading only, so the write fails whatever rights the user
  // running the test has.
  int fd = ::open(path("ro").c_str(), O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  OutputFile file(fd);
  base::StringReader body("data");
  std::size_t counted = 0;
  auto failure =
      CopyBody(body, file.fd(), "ro", [&](std::size_t n) { counted += n; });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->error.message(), "write ro: bad file descriptor");
  EXPECT_FALSE(failure->closed_pipe);
  // The callback runs only after a successful write, so a failed first piece leaves the count at
  // 0.
  EXPECT_EQ(counted, 0u);
}

}  // namespace
}  // namespace plugin
