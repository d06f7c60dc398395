#pragma once
// The steps behind `BindDefaultLocale` and `SelectLocale`, open to tests.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/i18n/catalogue.hpp"

namespace plugin {

// Locales with a catalogue; the order settles ties when choosing one.
inline constexpr std::array<std::string_view, 10> kSupportedLocales = {
    "en_US", "de", "es", "fr", "it", "ja", "ko", "pt_BR", "zh_Hans", "zh_Hant",
};

struct LocaleChoice {
  std::string locale;
  std::string warning;  // Empty when there is nothing to say.

  friend bool operator==(const LocaleChoice&, const LocaleChoice&) = default;
};

// Chooses the locale from the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty, or from `configured` when none is, falling back to
// "en_US" (with a warning naming the unsupported value).
LocaleChoice getSupportedLocale(std::string_view configured);

// Adds the embedded catalogue "<locale>.json" to the process-wide store.
[[nodiscard]] base::Result<void> loadFromAsset(std::string_view locale);

// The languages whose catalogues have been loaded so far, as tags.
std::vector<std::string> loadedLanguages();

// Loads `locale`'s catalogue and returns its translate function. A catalogue
// that cannot be loaded ends the process: message on stderr, exit status 1.
i18n::Translator initWithLocale(std::string_view locale);

}  // namespace plugin
