#include "platform/http/trust.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace http {
namespace {

namespace fs = std::filesystem;

std::string block(const std::string& body) {
  return "-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE-----";
}

class TrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("trust_test_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / "b");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const fs::path& path, const std::string& text) {
    std::ofstream(root_ / path, std::ios::binary) << text;
  }

  fs::path root_;
};

TEST_F(TrustTest, GathersEachCertificateOnceFromFileAndDirectories) {
  write("bundle.crt", "Bundle\n" + block("ONE") + "\n" + block("TWO") + "\n");
  write("a/corp.crt", "subject=corp\n" + block("CORP") + "\n");
  write("a/readme.txt", "no certificates here\n");
  write("a/key.pem",
        "-----BEGIN PRIVATE KEY-----\nKEY\n-----END PRIVATE KEY-----\n");
  write("b/copy-of-one.pem", block("ONE") + "\n");
  write("b/cut.pem", "-----BEGIN CERTIFICATE-----\nCUT");
  write("b/huge.pem", block(std::string(1 << 20, 'A')));
  std::string directories = (root_ / "a").string() +
                            "::" + (root_ / "missing").string() + ":" +
                            (root_ / "b").string();
  EXPECT_EQ(TrustBundle((root_ / "bundle.crt").string(), directories),
            block("ONE") + "\n" + block("TWO") + "\n" + block("CORP") + "\n");
  EXPECT_EQ(TrustBundle("", (root_ / "a").string()), block("CORP") + "\n");
  EXPECT_EQ(TrustBundle((root_ / "missing.crt").string(), ""), "");
}

TEST_F(TrustTest, ChoosesFilesAndDirectoriesAsGoProgramsDo) {
  write("own.crt", block("OWN"));
  const std::string own = (root_ / "own.crt").string();
  const std::string missing = (root_ / "missing.crt").string();
  const std::string a = (root_ / "a").string();
  const std::string b = (root_ / "b").string();
  // Another name for the first system directory, as SSL_CERT_DIR may give.
  const fs::path system_dir = "/etc/ssl/certs";
  const std::string system_link = (root_ / "system-link").string();
  fs::create_directory_symlink(system_dir, system_link);
  std::string system_file;
  for (std::string_view candidate : kSystemCaFiles) {
    if (fs::is_regular_file(candidate)) {
      system_file = candidate;
      break;
    }
  }
  const std::string system_dirs(kSystemCaDirectories);
  struct Case {
    const char* name;
    std::string cert_file;
    std::string cert_dirs;
    std::string builtin;
    TrustSource want;
  };
  const Case cases[] = {
      {"nothing set", "", "", own, {own, system_dirs, ""}},
      {"file set", own, "", "/etc/ssl/other.crt", {own, system_dirs, ""}},
      // Named by the user, so kept even when missing: the handshake then
      // fails instead of falling back to other trust.
      {"missing file set", missing, "", own, {missing, system_dirs, ""}},
      {"built-in missing", "", "", missing, {system_file, system_dirs, ""}},
      {"own directories", "", a + "::" + b, own, {own, "", a + ":" + b}},
      {"both set", own, a, "", {own, "", a}},
      {"system directory named",
       own,
       "/etc/ssl/certs/",
       "",
       {own, "/etc/ssl/certs/", ""}},
      {"system and own directories",
       "",
       a + ":" + system_link,
       own,
       {own, system_link, a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrustSource got = ChooseTrust(c.cert_file, c.cert_dirs, c.builtin);
    EXPECT_EQ(got.file, c.want.file);
    EXPECT_EQ(got.hashed_directories, c.want.hashed_directories);
    EXPECT_EQ(got.read_directories, c.want.read_directories);
  }
}

TEST(Trust, InMemoryFileReadsBackByItsName) {
  const std::string contents = block("ONE") + "\n" + block("TWO") + "\n";
  auto first = InMemoryFile(contents);
  auto second = InMemoryFile("");
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_NE(*first, *second);
  for (int round = 0; round < 2; ++round) {
    std::ifstream in(*first, std::ios::binary);
    std::string read((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
    // Each opening reads from the start, as every new connection does.
    EXPECT_EQ(read, contents);
  }
}

}  // namespace
}  // namespace http
