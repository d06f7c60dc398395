/*
 * Checks the embedded catalogues against their source files and the lookup code against small
 * tables made for the purpose. The first tests go through the real table and compare names, bytes,
 * file details and parsed entries. The later ones feed fake, broken and damaged data to assetFrom
 * and bindataRead and pin the exact error texts. The source comparison reads from a relative
 * folder, so it depends on the working directory.
 */
#include "plugin/resources.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/i18n/catalogue.hpp"
#include "plugin/resources_internal.hpp"

namespace plugin {
namespace embedded {
// Declared again here because the tests need the compressed bytes, which Asset does not give out.
std::string_view DeJson();
}  // namespace embedded
namespace {

// ctest runs the tests from this folder. __FILE__ would not do: with
// ccache's base_dir it is relative to the build folder.
std::string readSource(const std::string& name) {
  // Binary mode keeps line endings as stored, for a byte-by-byte comparison. A file that cannot be
  // opened yields an empty string, which the caller must check for.
  std::ifstream in(std::filesystem::path("translations") / name,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

TEST(Resources, NamesTheTenCatalogues) {
  const std::vector<std::string> want = {
      "de.json", "en_US.json", "es.json",    "fr.json",      "it.json",
      "ja.json", "ko.json",    "pt_BR.json", "zh_Hans.json", "zh_Hant.json",
  };
  EXPECT_EQ(AssetNames(), want);
}

TEST(Resources, EmbeddedCataloguesMatchTheirSources) {
  for (const std::string& name : AssetNames()) {
    SCOPED_TRACE(name);
    const auto bytes = Asset(name);
    ASSERT_TRUE(bytes) << bytes.error().message();
    const std::string source = readSource(name);
    // Without this check, a wrong working directory would show up as a content mismatch rather
    // than a missing source.
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(*bytes, source);
  }
}

TEST(Resources, AccessorsDescribeTheFile) {
  for (const auto& [name, accessor] : EmbeddedFiles()) {
    SCOPED_TRACE(name);
    const auto file = accessor();
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->info.name, name);
    EXPECT_EQ(file->info.size, static_cast<std::int64_t>(file->bytes.size()));
    EXPECT_EQ(file->info.mode, 0644u);
    // Must equal kModTime in the code under test.
    EXPECT_EQ(file->info.mod_time, 1577836800);
    EXPECT_FALSE(file->info.is_dir);
  }
}

TEST(Resources, StoredFormCarriesNoTimeOrName) {
  const std::string_view data = embedded::DeJson();
  // A gzip header has at least ten bytes, so the two slices below stay in range.
  ASSERT_GE(data.size(), 10u);
  // The fourth byte holds the flags; zero means that no file name follows. The next four hold the
  // time. The explicit lengths are needed because the literals contain zero bytes, which would
  // otherwise end them early.
  EXPECT_EQ(data.substr(0, 4), std::string_view("\x1f\x8b\x08\x00", 4));
  EXPECT_EQ(data.substr(4, 4), std::string_view("\0\0\0\0", 4));
}

TEST(Resources, CataloguesHoldTheShippedEntries) {
  const auto english = Asset("en_US.json");
  ASSERT_TRUE(english);
  const auto reference = i18n::ParseCatalogue(*english);
  ASSERT_TRUE(reference) << reference.error().message();
  // The size is asserted before entries 44 to 46 are read. These last three exist only in the
  // English catalogue; the other nine stop after 44 entries.
  ASSERT_EQ(reference->size(), 47u);
  const std::vector<std::string> last = {
      (*reference)[44].id, (*reference)[45].id, (*reference)[46].id};
  EXPECT_EQ(last, (std::vector<std::string>{"Types", "Alias", "Message"}));
  EXPECT_EQ((*reference)[2].id, "[%v] Starting DumpRequest\n");

  for (const std::string& name : AssetNames()) {
    SCOPED_TRACE(name);
    const auto bytes = Asset(name);
    ASSERT_TRUE(bytes);
    const auto messages = i18n::ParseCatalogue(*bytes);
    ASSERT_TRUE(messages) << messages.error().message();
    ASSERT_EQ(messages->size(), name == "en_US.json" ? 47u : 44u);
    for (std::size_t i = 0; i < messages->size(); ++i) {
      const i18n::Message& message = (*messages)[i];
      // Entries must come in the same order in each catalogue, since they are compared by index
      // with the English one.
      EXPECT_EQ(message.id, (*reference)[i].id);
      EXPECT_FALSE(message.modified);
      // Just one entry in one catalogue has a translation that differs from its id.
      const bool chinese_bye = name == "zh_Hans.json" && message.id == "Bye...";
      EXPECT_EQ(message.translation, chinese_bye ? "再见..." : message.id);
    }
  }
}

base::Result<asset> fakeFile() {
  return asset{"fake bytes", {}};
}
// Fails through bindataRead, so the test sees both messages nested: the asset error around the
// read error.
base::Result<asset> brokenFile() {
  auto bytes = bindataRead("not gzip at all", "broken.json");
  if (!bytes) {
    return base::Fail(bytes.error());
  }
  return asset{*bytes, {}};
}

TEST(Resources, AssetTurnsBackslashesIntoSlashes) {
  const AssetTable table = {
      {"sub/dir/x.json", &fakeFile},
      {"broken.json", &brokenFile},
  };
  struct Case {
    const char* name;
    const char* want;  // The bytes, or the error.
    bool found;
  };
  // Covers slashes, backslashes and a mix of both. The "y.json" case shows that the error keeps
  // the backslashes as given, and "x.json" that a bare file name does not match an entry in a
  // folder.
  const Case cases[] = {
      {"sub/dir/x.json", "fake bytes", true},
      {"sub\\dir\\x.json", "fake bytes", true},
      {"sub\\dir/x.json", "fake bytes", true},
      {"sub\\dir\\y.json", "Asset sub\\dir\\y.json not found", false},
      {"x.json", "Asset x.json not found", false},
      {"broken.json",
       "Asset broken.json can't read by error: Read \"broken.json\": gzip: "
       "invalid header",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = assetFrom(table, c.name);
    ASSERT_EQ(bytes.has_value(), c.found);
    EXPECT_EQ(c.found ? *bytes : bytes.error().message(), c.want);
  }
}

TEST(Resources, UnknownAssetIsNotFound) {
  const auto bytes = Asset("xx.json");
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message(), "Asset xx.json not found");
}

TEST(Resources, CorruptStreamNamesTheFile) {
  const std::string stored(embedded::DeJson());
  std::string flipped = stored;
  // Flips four bits of the middle byte, well past the header, so the damage lies in the compressed
  // data.
  flipped[flipped.size() / 2] ^= 0x55;
  struct Case {
    const char* what;
    std::string data;
    const char* want;
  };
  // Each kind of damage has its own text: a stream cut halfway ends unexpectedly, while an empty
  // one is a plain EOF.
  const Case cases[] = {
      {"not gzip", "{}", "Read \"de.json\": gzip: invalid header"},
      {"cut short", stored.substr(0, stored.size() / 2),
       "Read \"de.json\": unexpected EOF"},
      {"empty", "", "Read \"de.json\": EOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = bindataRead(c.data, "de.json");
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message(), c.want);
  }
  // A damaged body is caught, whichever check notices it first.
  const auto damaged = bindataRead(flipped, "de.json");
  ASSERT_FALSE(damaged);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the cause open.
  EXPECT_EQ(damaged.error().message().rfind("Read \"de.json\": ", 0), 0u);
  // Quotes and line breaks in the name must come out escaped, so the message stays on one line.
  const auto quoted = bindataRead("", "a\"b\n.json");
  ASSERT_FALSE(quoted);
  EXPECT_EQ(quoted.error().message(), "Read \"a\\\"b\\n.json\": EOF");
}

}  // namespace
}  // namespace plugin
