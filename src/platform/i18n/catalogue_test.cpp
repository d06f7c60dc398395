/*
 * Covers the catalogue code from parsing to concurrent use. The parser tests compare whole
 * messages and exact error texts, so a change of wording shows up here. The Store tests load the
 * small English and German catalogues defined midway, take translators from Tfunc and look at what
 * they return before and after further AddFile calls. The last test runs lookups on two threads
 * while a file is added.
 */
#include "platform/i18n/catalogue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace i18n {
namespace {

TEST(Catalogue, ParsesEntriesInFileOrder) {
  // In the raw string, \n is two characters that JSON decodes to a newline, matching the real
  // newline in the expected value. The second entry also shows that an empty translation is
  // accepted.
  const auto messages = ParseCatalogue(R"([
  {"id": "Bye...", "translation": "再见...", "modified": false},
  {"id": "[%v] WroteHeader\n", "translation": "", "modified": true}
])");
  ASSERT_TRUE(messages) << messages.error().message();
  const std::vector<Message> want = {
      {"Bye...", "再见...", false},
      {"[%v] WroteHeader\n", "", true},
  };
  EXPECT_EQ(*messages, want);
}

TEST(Catalogue, AcceptsEmptyList) {
  // Blanks around and inside the brackets are valid JSON, and a catalogue without messages is not
  // an error.
  const auto messages = ParseCatalogue(" [ ] ");
  ASSERT_TRUE(messages) << messages.error().message();
  EXPECT_TRUE(messages->empty());
}

TEST(Catalogue, RejectsOtherShapesWithReason) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Parse errors carry the JSON library's own wording after "invalid JSON: ", so a library update
  // may require new texts here. Columns count from 1: the stray bracket after the trailing comma
  // is character 53, and the ill-formed byte is character 10. The other cases are valid JSON with
  // the wrong shape, reported by entry number where there is one.
  const Case cases[] = {
      {"",
       "invalid JSON: parse error at line 1, column 1: syntax error "
       "while parsing value - unexpected end of input; expected '[', "
       "'{', or a literal"},
      {R"([{"id": "a", "translation": "b", "modified": false},])",
       "invalid JSON: parse error at line 1, column 53: syntax error while "
       "parsing value - unexpected ']'; expected '[', '{', or a literal"},
      {R"({"id": "a", "translation": "b", "modified": false})",
       "top level is not an array of messages"},
      {R"("a")", "top level is not an array of messages"},
      {R"([["a", "b"]])", "entry 1: not an object"},
      {R"([{"id": "a", "translation": "b", "modified": false}, 7])",
       "entry 2: not an object"},
      {R"([{"translation": "b", "modified": false}])",
       "entry 1: \"id\" is missing"},
      {R"([{"id": 1, "translation": "b", "modified": false}])",
       "entry 1: \"id\" is not a string"},
      {R"([{"id": "", "translation": "b", "modified": false}])",
       "entry 1: empty id"},
      {R"([{"id": "a", "modified": false}])",
       "entry 1: \"translation\" is missing"},
      {R"([{"id": "a", "translation": null, "modified": false}])",
       "entry 1: \"translation\" is not a string"},
      {R"([{"id": "a", "translation": "b"}])",
       "entry 1: \"modified\" is missing"},
      {R"([{"id": "a", "translation": "b", "modified": "false"}])",
       "entry 1: \"modified\" is not a boolean"},
      {R"([{"id": "a", "translation": "b", "modified": false, "x": 1}])",
       "entry 1: unknown member \"x\""},
      {R"([{"id": "a", "translation": "b", "modified": false},
           {"id": "c", "translation": "d", "modified": false},
           {"id": "a", "translation": "e", "modified": false}])",
       "entry 3: id \"a\" repeats entry 1"},
      {"[{\"id\": \"\xff\", \"translation\": \"b\", \"modified\": false}]",
       "invalid JSON: parse error at line 1, column 10: syntax error while "
       "parsing value - invalid string: ill-formed UTF-8 byte; last read: "
       "'\"\xff'"},
  };
  for (const Case& c : cases) {
    // Names the failing case, since the assertions below are shared by the whole table.
    SCOPED_TRACE(c.text);
    const auto messages = ParseCatalogue(c.text);
    ASSERT_FALSE(messages);
    EXPECT_EQ(messages.error().message(), c.want);
  }
}

TEST(Catalogue, LanguageTagComesFromBaseName) {
  struct Case {
    const char* name;
    const char* want;
  };
  // The cases cover both path separators, a name with two dots, which is cut at the first, and
  // names with no extension.
  const Case cases[] = {
      {"en_US.json", "en-US"},          {"en_US", "en-US"},
      {"zh_Hans.json", "zh-Hans"},      {"dir/de.json", "de"},
      {"dir\\pt_BR.all.json", "pt-BR"}, {"de", "de"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LanguageTag(c.name), c.want);
  }
}

TEST(Translator, ReturnsTranslationOrId) {
  auto catalogue = std::make_shared<Catalogue>();
  (*catalogue)["Bye..."] = "再见...";
  (*catalogue)["Size"] = "";
  const Translator t(catalogue);
  EXPECT_EQ(t("Bye..."), "再见...");
  // The entry exists but its translation is empty, so the id comes back.
  EXPECT_EQ(t("Size"), "Size");
  // Not in the catalogue at all, which gives the same result as an empty translation.
  EXPECT_EQ(t("get a logging token for sending logs"),
            "get a logging token for sending logs");
  // A default Translator has no catalogue, so even an id translated above stays as it is.
  EXPECT_EQ(Translator()("Bye..."), "Bye...");
}

// Also defines "Types", which the German catalogue lacks, so that borrowing between languages
// would be visible.
constexpr const char* kEnglish = R"([
  {"id": "Bye...", "translation": "Bye!", "modified": false},
  {"id": "Types", "translation": "Kinds", "modified": false}
])";
constexpr const char* kGerman = R"([
  {"id": "Bye...", "translation": "Tschüss", "modified": false}
])";

TEST(Store, KeepsLanguagesApartWithoutFallback) {
  Store store;
  ASSERT_TRUE(store.AddFile("en_US.json", kEnglish));
  ASSERT_TRUE(store.AddFile("de.json", kGerman));
  const Translator english = store.Tfunc("en_US");
  const Translator german = store.Tfunc("de");
  EXPECT_EQ(english("Bye..."), "Bye!");
  EXPECT_EQ(english("Types"), "Kinds");
  EXPECT_EQ(german("Bye..."), "Tschüss");
  // The English "Kinds" must not leak into German.
  EXPECT_EQ(german("Types"), "Types");
  // No file was added for "fr"; Tfunc still returns a usable translator, which echoes the id.
  EXPECT_EQ(store.Tfunc("fr")("Bye..."), "Bye...");
}

TEST(Store, LaterFileOverridesAndEarlierTranslatorKeepsSnapshot) {
  Store store;
  ASSERT_TRUE(store.AddFile("en_US.json", kEnglish));
  // Must be taken before the second AddFile, as it stands for a translator already in use.
  const Translator before = store.Tfunc("en_US");
  // Holds only "Bye...", so "Types" can still be "Kinds" afterwards only if the file was merged
  // into the old entries rather than replacing them.
  ASSERT_TRUE(store.AddFile(
      "en_US.json",
      R"([{"id": "Bye...", "translation": "Farewell", "modified": false}])"));
  const Translator after = store.Tfunc("en_US");
  EXPECT_EQ(before("Bye..."), "Bye!");
  EXPECT_EQ(after("Bye..."), "Farewell");
  EXPECT_EQ(after("Types"), "Kinds");
}

TEST(Store, RejectedFileLeavesStoreUnchanged) {
  struct Case {
    const char* name;
    const char* data;
    const char* want;
  };
  // One case for each way AddFile can fail: bad contents, a wrong suffix, and a name that leaves
  // no language tag.
  const Case cases[] = {
      {"en_US.json", "[1]", "catalogue \"en_US.json\": entry 1: not an object"},
      {"en_US.yaml", "[]",
       "catalogue \"en_US.yaml\": file name does not end in .json"},
      {".json", "[]", "catalogue \".json\": file name names no language"},
  };
  Store store;
  // Loaded first so that there is an entry a rejected file could damage.
  ASSERT_TRUE(store.AddFile("en_US.json", kEnglish));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto added = store.AddFile(c.name, c.data);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message(), c.want);
  }
  EXPECT_EQ(store.Tfunc("en_US")("Bye..."), "Bye!");
}

TEST(Store, LookupsFromManyThreadsWhileAFileIsAdded) {
  Store store;
  ASSERT_TRUE(store.AddFile("en_US.json", kEnglish));
  // Both threads use this one translator, whose map stays the same while the store moves on to a
  // new one.
  const Translator shared = store.Tfunc("en_US");
  // A race almost never shows as a wrong answer; ThreadSanitizer (the tsan
  // preset) judges the sharing, so a few lookups on two threads suffice.
  std::vector<int> wrong(2, 0);
  std::vector<std::thread> threads;
  threads.reserve(wrong.size());
  // Each thread counts in its own element, so the counters themselves need no lock. The vector is
  // not resized, which keeps the references valid.
  for (int& count : wrong) {
    threads.emplace_back([&store, &shared, &count] {
      for (int i = 0; i < 50; ++i) {
        if (shared("Types") != "Kinds") {
          ++count;
        }
        // A fresh translator may come from before or after the new file, so either text is right;
        // anything else counts as wrong.
        const std::string fresh = store.Tfunc("en_US")("Bye...");
        if (fresh != "Bye!" && fresh != "Farewell") {
          ++count;
        }
      }
    });
  }
  // Runs on the main thread while the others may still be looking ids up.
  ASSERT_TRUE(store.AddFile(
      "en_US.json",
      R"([{"id": "Bye...", "translation": "Farewell", "modified": false}])"));
  // Joining before the counters are read makes the threads' writes visible and ends their use of
  // the captured locals.
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, std::vector<int>(2, 0));
}

}  // namespace
}  // namespace i18n
