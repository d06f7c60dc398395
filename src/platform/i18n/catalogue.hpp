#pragma once
// Message catalogues: the JSON catalogue format, a store that keeps the
// catalogues of several languages, and the translate function bound to one
// of them. Catalogues are filled at start-up and only read afterwards;
// a `Translator` keeps its catalogue alive and immutable, so lookups need no
// lock and are safe from any thread.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace i18n {

struct Message {
  std::string id;
  std::string translation;
  bool modified = false;

  friend bool operator==(const Message&, const Message&) = default;
};

// Parses catalogue text: a JSON array of objects, each with exactly the
// members "id" (string), "translation" (string) and "modified" (boolean).
// Any other shape, an empty or repeated id, or invalid JSON is an error that
// says what is wrong and where. Keeps the file's order.
[[nodiscard]] base::Result<std::vector<Message>> ParseCatalogue(
    std::string_view json);

// Returns the language tag a catalogue file or locale name stands for: the
// base name up to its first ".", with "_" turned into "-" ("en_US.json" and
// "en_US" both give "en-US").
std::string LanguageTag(std::string_view name);

// Translations of one language, immutable once built.
using Catalogue = std::map<std::string, std::string, std::less<>>;

// The translate function bound to one language's catalogue.
class Translator {
 public:
  // Translates nothing: every id comes back unchanged.
  Translator();
  explicit Translator(std::shared_ptr<const Catalogue> catalogue);

  // Returns the translation of `id` when the catalogue has a non-empty one,
  // otherwise `id` itself.
  std::string operator()(std::string_view id) const;

 private:
  std::shared_ptr<const Catalogue> catalogue_;
};

// Catalogues per language.
class Store {
 public:
  // Parses `data`, the contents of the catalogue file `file_name` (which
  // must end in ".json"), and adds its entries to the language the file
  // name stands for; an id already present takes the new translation.
  // On error the store is unchanged.
  [[nodiscard]] base::Result<void> AddFile(std::string_view file_name,
                                           std::string_view data);

  // Returns the translate function for the language of `locale`, bound to
  // the entries added so far. Entries added later do not reach it.
  Translator Tfunc(std::string_view locale) const;

  // The language tags that have entries, sorted.
  std::vector<std::string> Languages() const;

 private:
  mutable std::mutex mutex_;
  // Guarded by mutex_. Each catalogue is replaced, never changed in place,
  // so translators handed out keep a consistent snapshot.
  std::map<std::string, std::shared_ptr<const Catalogue>, std::less<>>
      languages_;
};

}  // namespace i18n
