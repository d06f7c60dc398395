/*
 * Turns JSON message catalogues into one map per language and looks ids up in them. ParseCatalogue
 * checks the text entry by entry and stops at the first problem. Store::AddFile takes the language
 * from the file name, parses before locking, merges the entries into a copy of that language's map
 * and then swaps the copy in. Store::Tfunc hands the current map to a Translator by shared
 * pointer, so a later AddFile does not change translators already given out.
 */
#include "platform/i18n/catalogue.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>

namespace i18n {
namespace {

using nlohmann::json;

// Only consulted once the parse has already failed, to say where and why;
// the DOM parser without exceptions gives no reason.
class ErrorFinder final : public nlohmann::json_sax<json> {
 public:
  // Each value callback returns true so that the parser runs on to the syntax error; false would
  // stop it before there is a reason to record.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    std::string_view text = error.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (!text.empty() && text.front() == '[') {
      const std::size_t end = text.find("] ");
      if (end != std::string_view::npos) {
        text.remove_prefix(end + 2);
      }
    }
    // Copies the text, since the view points into an exception owned by the parser.
    reason_ = text;
    return false;
  }

  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

std::string parseFailure(std::string_view text) {
  ErrorFinder finder;
  // A second pass over the same text, paid for only when the first has failed. Only the recorded
  // reason matters, not the returned flag.
  json::sax_parse(text.begin(), text.end(), &finder);
  if (finder.reason().empty()) {
    return "invalid JSON";
  }
  return "invalid JSON: " + finder.reason();
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

base::Result<std::string> stringMember(const json& entry, const char* name) {
  const auto it = entry.find(name);
  if (it == entry.end()) {
    return base::Fail(quote(name) + " is missing");
  }
  // A member that is present but null ends up here, not in the "is missing" case.
  if (!it->is_string()) {
    return base::Fail(quote(name) + " is not a string");
  }
  return it->get<std::string>();
}

base::Result<Message> parseMessage(const json& entry) {
  if (!entry.is_object()) {
    return base::Fail("not an object");
  }
  // Runs before the required members are looked up, so a misspelt "translaton" is reported as
  // unknown rather than as a missing "translation".
  for (const auto& item : entry.items()) {
    const std::string& key = item.key();
    if (key != "id" && key != "translation" && key != "modified") {
      return base::Fail("unknown member " + quote(key));
    }
  }
  Message message;
  auto id = stringMember(entry, "id");
  if (!id) {
    return base::Fail(id.error());
  }
  if (id->empty()) {
    return base::Fail("empty id");
  }
  message.id = std::move(*id);
  // May be empty: Translator then falls back to the id.
  auto translation = stringMember(entry, "translation");
  if (!translation) {
    return base::Fail(translation.error());
  }
  message.translation = std::move(*translation);
  const auto modified = entry.find("modified");
  if (modified == entry.end()) {
    return base::Fail("\"modified\" is missing");
  }
  if (!modified->is_boolean()) {
    return base::Fail("\"modified\" is not a boolean");
  }
  message.modified = modified->get<bool>();
  return message;
}

}  // namespace

base::Result<std::vector<Message>> ParseCatalogue(std::string_view text) {
  // With exceptions off, bad JSON yields a discarded value instead of a throw.
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    return base::Fail(parseFailure(text));
  }
  if (!document.is_array()) {
    return base::Fail("top level is not an array of messages");
  }
  std::vector<Message> messages;
  messages.reserve(document.size());
  // Maps each id to the entry number, counted from 1, where it first appears.
  std::map<std::string_view, std::size_t> seen;
  for (std::size_t i = 0; i < document.size(); ++i) {
    const std::string where = "entry " + std::to_string(i + 1);
    auto message = parseMessage(document[i]);
    if (!message) {
      return base::Fail(message.error().Wrap(where));
    }
    messages.push_back(std::move(*message));
  }
  // Ids point into `messages`, which no longer grows.
  for (std::size_t i = 0; i < messages.size(); ++i) {
    // emplace keeps the number already stored, so ids a, c, a give "entry 3: id "a" repeats entry
    // 1". As this loop runs after all entries are parsed, a malformed later entry is reported
    // before a repeated id.
    const auto [it, added] = seen.emplace(messages[i].id, i + 1);
    if (!added) {
      return base::Fail("entry " + std::to_string(i + 1) + ": id " +
                        quote(messages[i].id) + " repeats entry " +
                        std::to_string(it->second));
    }
  }
  return messages;
}

std::string LanguageTag(std::string_view name) {
  // Both separators count on every platform.
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // Cuts at the first dot, so "dir\pt_BR.all.json" gives "pt_BR" and then "pt-BR". Without a dot,
  // find returns npos and the whole name is kept.
  std::string tag(name.substr(0, name.find('.')));
  for (char& c : tag) {
    if (c == '_') {
      c = '-';
    }
  }
  return tag;
}

// Leaves the catalogue pointer null, which the lookup treats as having no translations.
Translator::Translator() = default;

Translator::Translator(std::shared_ptr<const Catalogue> catalogue)
    : catalogue_(std::move(catalogue)) {}

std::string Translator::operator()(std::string_view id) const {
  if (catalogue_) {
    // The map's transparent std::less<> lets a string_view be looked up without building a string.
    const auto it = catalogue_->find(id);
    if (it != catalogue_->end() && !it->second.empty()) {
      return it->second;
    }
  }
  return std::string(id);
}

base::Result<void> Store::AddFile(std::string_view file_name,
                                  std::string_view data) {
  const std::string context = "catalogue " + quote(file_name);
  constexpr std::string_view kSuffix = ".json";
  // The length test must come first: for a shorter name the subtraction would wrap around and
  // substr would throw.
  if (file_name.size() < kSuffix.size() ||
      file_name.substr(file_name.size() - kSuffix.size()) != kSuffix) {
    return base::Fail(context + ": file name does not end in .json");
  }
  const std::string language = LanguageTag(file_name);
  // ".json" passes the suffix test but leaves an empty tag.
  if (language.empty()) {
    return base::Fail(context + ": file name names no language");
  }
  // Parsed before the lock is taken, so a bad file leaves the store untouched and other threads do
  // not wait for the parse.
  auto messages = ParseCatalogue(data);
  if (!messages) {
    return base::Fail(messages.error().Wrap(context));
  }

  std::lock_guard lock(mutex_);
  // Starts from a copy of the old entries, because translators may still be reading the old map
  // without a lock.
  auto merged = std::make_shared<Catalogue>();
  if (const auto it = languages_.find(language); it != languages_.end()) {
    *merged = *it->second;
  }
  for (Message& message : *messages) {
    (*merged)[std::move(message.id)] = std::move(message.translation);
  }
  languages_[language] = std::move(merged);
  return {};
}

Translator Store::Tfunc(std::string_view locale) const {
  // The same rule as for file names, so "en_US" finds what "en_US.json" added.
  const std::string language = LanguageTag(locale);
  std::lock_guard lock(mutex_);
  const auto it = languages_.find(language);
  if (it == languages_.end()) {
    // There is no fallback to another language: this translator returns each id unchanged.
    return Translator();
  }
  // Copying the shared pointer keeps this map alive after AddFile replaces it.
  return Translator(it->second);
}

std::vector<std::string> Store::Languages() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> tags;
  for (const auto& [tag, catalogue] : languages_) {
    tags.push_back(tag);
  }
  return tags;
}

}  // namespace i18n
