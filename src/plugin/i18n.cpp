#include "plugin/i18n.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/ascii.hpp"
#include "plugin/i18n_internal.hpp"
#include "plugin/resources.hpp"
#include "plugin/resources_internal.hpp"

namespace plugin {
namespace {

i18n::Store& catalogueStore() {
  static i18n::Store* const store = new i18n::Store();
  return *store;
}

// Written only during start-up; the atomic keeps a trace hook that reads it
// from another thread safe even if it ever ran that early.
std::atomic<std::shared_ptr<const i18n::Translator>>& binding() {
  static auto* const bound =
      new std::atomic<std::shared_ptr<const i18n::Translator>>();
  return *bound;
}

// Set by `BindDefaultLocale`: until a locale is chosen, `T` stands for
// "en_US".
std::atomic<bool>& defaultBound() {
  static auto* const bound = new std::atomic<bool>(false);
  return *bound;
}

// "en_US", loaded on first use: a run that chooses another locale before
// translating anything never decompresses it.
std::shared_ptr<const i18n::Translator> defaultTranslator() {
  static std::once_flag once;
  static std::shared_ptr<const i18n::Translator>* translator = nullptr;
  std::call_once(once, [] {
    translator = new std::shared_ptr<const i18n::Translator>(
        std::make_shared<const i18n::Translator>(initWithLocale("en_US")));
  });
  return *translator;
}

}  // namespace

LocaleChoice getSupportedLocale(std::string_view configured) {
  // The order POSIX gives the variables that name the messages' language.
  std::string lang;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      lang = value;
      break;
    }
  }
  if (lang.empty()) {
    lang = configured;
  }
  if (lang.empty()) {
    return {"en_US", ""};
  }

  // A character set or modifier ("en_US.UTF-8", "de_DE@euro") says nothing
  // about the language.
  std::string n = lang.substr(0, lang.find_first_of(".@"));
  if (const std::size_t dash = n.find('-'); dash != std::string::npos) {
    n[dash] = '_';
  }
  const std::string_view name = n;
  if (name == "C" || name == "POSIX" || name == "en" ||
      base::EqualFold(name.substr(0, 3), "en_")) {
    return {"en_US", ""};
  }
  for (const std::string_view locale : kSupportedLocales) {
    if (name == locale ||
        (name.size() >= 2 && locale.size() == 2 &&
         name.substr(0, 2) == locale) ||
        (name.size() > 5 && locale.size() == 5 &&
         name.substr(0, 5) == locale)) {
      return {std::string(locale), ""};
    }
  }
  if (base::EqualFold(name, "zh_CN") || base::EqualFold(name, "zh_SG")) {
    return {"zh_Hans", ""};
  }
  if (base::EqualFold(name, "zh_HK") || base::EqualFold(name, "zh_TW")) {
    return {"zh_Hant", ""};
  }
  return {
      "en_US",
      "Using en_US because the configured locale is not supported: " + lang};
}

base::Result<void> loadFromAsset(std::string_view locale) {
  const std::string file_name = std::string(locale) + ".json";
  auto bytes = Asset(file_name);
  if (!bytes) {
    return base::Fail(bytes.error());
  }
  return catalogueStore().AddFile(file_name, *bytes);
}

i18n::Translator initWithLocale(std::string_view locale) {
  const auto loaded = loadFromAsset(locale);
  if (!loaded) {
    std::fprintf(stderr, "%s\n", loaded.error().message().c_str());
    std::exit(1);
  }
  return catalogueStore().Tfunc(locale);
}

std::vector<std::string> loadedLanguages() {
  return catalogueStore().Languages();
}

std::string T(std::string_view id) {
  auto translator = binding().load();
  if (!translator) {
    if (!defaultBound().load()) {
      return std::string(id);
    }
    // A locale chosen meanwhile wins over the default.
    std::shared_ptr<const i18n::Translator> unbound;
    translator = defaultTranslator();
    if (!binding().compare_exchange_strong(unbound, translator)) {
      translator = std::move(unbound);
    }
  }
  return (*translator)(id);
}

void BindDefaultLocale() {
  EmbeddedFiles();
  binding().store(nullptr);
  defaultBound().store(true);
}

void SelectLocale() {
  const LocaleChoice choice = getSupportedLocale("");
  binding().store(choice.locale == "en_US"
                      ? defaultTranslator()
                      : std::make_shared<const i18n::Translator>(
                            initWithLocale(choice.locale)));
  if (!choice.warning.empty()) {
    std::fprintf(stderr, "%s\n", choice.warning.c_str());
  }
}

}  // namespace plugin
