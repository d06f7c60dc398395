/*
 * Checks how the message language is chosen from the environment and what `T` returns once it is
 * bound. The scoped helpers set the locale variables for one test and put them back, while the
 * bound translator and the loaded catalogues belong to the process and outlive a test. Tests that
 * look at translations therefore call `SelectLocale` themselves, after setting LANG. What depends
 * on a fresh process, or ends it, runs as a death test.
 */
#include "plugin/i18n.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plugin/i18n_internal.hpp"

namespace plugin {
namespace {

// Sets an environment variable (or unsets it for nullopt) for one test and
// restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value)
      : name_(name) {
    // The old value is copied before `set` runs, because changing the variable may invalidate the
    // pointer `getenv` returned.
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    set(value);
  }
  // An unset variable is unset again, while one that was set but empty becomes empty again; the
  // optional keeps the two apart.
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// LANG alone: the other locale variables unset.
class ScopedLang {
 public:
  explicit ScopedLang(const std::optional<std::string>& value)
      : lang_("LANG", value) {}

 private:
  // Both variables outrank LANG, so a value inherited from the caller's environment would
  // otherwise decide the test.
  ScopedEnv all_{"LC_ALL", std::nullopt};
  ScopedEnv messages_{"LC_MESSAGES", std::nullopt};
  ScopedEnv lang_;
};

TEST(I18n, ChoosesLocaleFromLang) {
  constexpr const char* kWarning =
      "Using en_US because the configured locale is not supported: ";
  struct Case {
    std::optional<std::string> lang;
    const char* locale;
    bool warns;
  };
  // "pt-BR" has its dash turned into an underscore and then matches "pt_BR" exactly. "de_DE@euro"
  // is cut at the "@" and matches "de" by its first two letters. "zh_cn" matches no listed locale
  // and reaches the caseless comparison with "zh_CN". A bare "zh" fits none of these, so it warns.
  const Case cases[] = {
      {std::nullopt, "en_US", false},
      {"", "en_US", false},
      {"C", "en_US", false},
      {"C.UTF-8", "en_US", false},
      {"C.utf8", "en_US", false},
      {"POSIX", "en_US", false},
      {"en_US.UTF-8", "en_US", false},
      {"en_US", "en_US", false},
      {"en", "en_US", false},
      {"en_GB.UTF-8", "en_US", false},
      {"de_DE.UTF-8", "de", false},
      {"de_DE@euro", "de", false},
      {"ja", "ja", false},
      {"pt-BR", "pt_BR", false},
      {"pt_BR.UTF-8", "pt_BR", false},
      {"zh_Hans", "zh_Hans", false},
      {"zh_cn", "zh_Hans", false},
      {"zh_sg", "zh_Hans", false},
      {"zh_CN.UTF-8", "zh_Hans", false},
      {"zh_SG.UTF-8", "zh_Hans", false},
      {"zh_tw", "zh_Hant", false},
      {"zh-tw", "zh_Hant", false},
      {"zh_hk", "zh_Hant", false},
      {"zh_TW.UTF-8", "zh_Hant", false},
      {"zh_HK.UTF-8", "zh_Hant", false},
      {"xx_YY.UTF-8", "en_US", true},
      {"zh", "en_US", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang.value_or("(unset)"));
    ScopedLang lang(c.lang);
    // The warning repeats the value as it was set, ".UTF-8" included. `lang` is dereferenced only
    // for a case that warns, so such a case must have a value.
    const LocaleChoice want{c.locale,
                            c.warns ? kWarning + *c.lang : std::string()};
    EXPECT_EQ(getSupportedLocale(""), want);
  }
}

TEST(I18n, ReadsLcAllThenLcMessagesThenLang) {
  ScopedLang lang("de_DE.UTF-8");
  {
    // LC_MESSAGES beats the outer LANG, then LC_ALL beats both; the end of the block unsets the
    // two again.
    ScopedEnv messages("LC_MESSAGES", "ja_JP.UTF-8");
    EXPECT_EQ(getSupportedLocale(""), (LocaleChoice{"ja", ""}));
    ScopedEnv all("LC_ALL", "fr_FR.UTF-8");
    EXPECT_EQ(getSupportedLocale(""), (LocaleChoice{"fr", ""}));
  }
  // An empty variable counts as unset, so the search goes on to LANG.
  ScopedEnv empty_all("LC_ALL", "");
  ScopedEnv empty_messages("LC_MESSAGES", "");
  EXPECT_EQ(getSupportedLocale(""), (LocaleChoice{"de", ""}));
}

TEST(I18n, ConfiguredLocaleStandsInForEmptyLang) {
  ScopedLang lang("");
  // The argument is consulted only when the environment gives nothing, and is matched by the same
  // rules: "ko_KR" becomes "ko".
  EXPECT_EQ(getSupportedLocale("ko_KR"), (LocaleChoice{"ko", ""}));
  EXPECT_EQ(getSupportedLocale("xx"),
            (LocaleChoice{"en_US",
                          "Using en_US because the configured locale is not "
                          "supported: xx"}));
}

TEST(I18n, UnsupportedLocaleWarnsOnStderrAndUsesEnglish) {
  ScopedLang lang("xx_YY");
  // Clears whatever locale an earlier test bound in this process.
  BindDefaultLocale();
  testing::internal::CaptureStderr();
  SelectLocale();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Using en_US because the configured locale is not supported: "
            "xx_YY\n");
  EXPECT_EQ(T("Bye..."), "Bye...");
}

TEST(I18n, ZhHansTranslatesBye) {
  ScopedLang lang("zh_Hans");
  BindDefaultLocale();
  // LANG alone changes nothing: `T` stays English until `SelectLocale` reads the variable.
  EXPECT_EQ(T("Bye..."), "Bye...");
  testing::internal::CaptureStderr();
  SelectLocale();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(T("Bye..."), "再见...");
  EXPECT_EQ(T("Size"), "Size");
}

TEST(I18n, OtherLocalesKeepBye) {
  for (const std::string_view locale : kSupportedLocales) {
    if (locale == "zh_Hans") {
      continue;
    }
    SCOPED_TRACE(locale);
    ScopedLang lang(std::string{locale});
    // `BindDefaultLocale` is not needed first, since `SelectLocale` replaces the translator
    // whatever was bound before.
    SelectLocale();
    EXPECT_EQ(T("Bye..."), "Bye...");
  }
}

TEST(I18n, IdWithoutEntryComesBackUnchanged) {
  ScopedLang lang("zh_Hans");
  SelectLocale();
  EXPECT_EQ(T("get a logging token for sending logs"),
            "get a logging token for sending logs");
  EXPECT_EQ(T("Output is required. \n"), "Output is required. \n");
  EXPECT_EQ(T(""), "");
}

TEST(I18n, LoadFromAssetFailsForMissingCatalogue) {
  const auto loaded = loadFromAsset("xx");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), "Asset xx.json not found");
  // An earlier test in the same process may have loaded "ko" already, so adding a catalogue twice
  // has to succeed as well.
  EXPECT_TRUE(loadFromAsset("ko"));
}

TEST(I18nDeathTest, UnloadableCatalogueIsFatal) {
  // The threadsafe style runs the statement in a newly started copy of the test program rather
  // than in a plain fork of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(initWithLocale("xx"), testing::ExitedWithCode(1),
              "^Asset xx.json not found\n$");
}

// Each case runs in a fresh process, so no earlier test has loaded anything.
TEST(I18nDeathTest, DecompressesOnlyTheChosenCatalogue) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::optional<std::string> lang;
    bool translate_before_choosing;
    // The expected tags are written with a hyphen, "zh-Hans" for the locale "zh_Hans", and their
    // order counts in the comparison.
    std::vector<std::string> loaded;
    const char* bye;
  };
  const Case cases[] = {
      {"ko_KR.UTF-8", false, {"ko"}, "Bye..."},
      {"zh_Hans", false, {"zh-Hans"}, "再见..."},
      {std::nullopt, false, {"en-US"}, "Bye..."},
      // Text made before the choice is English, so English is loaded then.
      {"zh_Hans", true, {"en-US", "zh-Hans"}, "再见..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang.value_or("(unset)"));
    ScopedLang lang(c.lang);
    EXPECT_EXIT(
        {
          BindDefaultLocale();
          if (c.translate_before_choosing && T("Bye...") != "Bye...") {
            // Status 3 marks a wrong text before the choice and 2 a wrong text or catalogue list
            // after it, so a failure shows which check broke.
            std::exit(3);
          }
          SelectLocale();
          const bool ok = T("Bye...") == c.bye && loadedLanguages() == c.loaded;
          std::exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST(I18n, LookupsFromManyThreads) {
  ScopedLang lang("zh_Hans");
  // The locale is bound before the threads start, so they only look texts up.
  SelectLocale();
  // A race almost never shows as a wrong answer; ThreadSanitizer (the tsan
  // preset) judges the sharing, so a few lookups on two threads suffice.
  std::vector<int> wrong(2, 0);
  std::vector<std::thread> threads;
  threads.reserve(wrong.size());
  // Each thread counts in its own element, so the test adds no sharing of its own; `wrong` must
  // not be resized while they run.
  for (int& count : wrong) {
    threads.emplace_back([&count] {
      for (int i = 0; i < 50; ++i) {
        if (T("Bye...") != "再见..." || T("nothing") != "nothing") {
          ++count;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, std::vector<int>(2, 0));
}

}  // namespace
}  // namespace plugin
