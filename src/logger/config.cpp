/*
 * Turns an XML document into filters on a logger. LoadConfiguration closes the logger, reads the
 * file and passes its bytes to ApplyConfiguration, which handles one filter element at a time:
 * check the attribute and children, gather the properties, let the function for the filter's type
 * fill a WriterSettings, have the environment make the writer, then add the filter. Problems are
 * reported where they are found and travel upwards only as false, so callers must not report them
 * again. Only LoadConfiguration ends the process; the rest can run in memory with a substitute
 * environment.
 */
#include "logger/config.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <pugixml.hpp>
#include <utility>
#include <vector>

#include "logger/fdio.hpp"
#include "logger/socklog.hpp"
#include "logger/termlog.hpp"
#include "platform/base/format.hpp"

namespace logger {

namespace {

// Configuration files are a few kilobytes; anything beyond this is not one,
// and reading on could exhaust memory (a device, a huge file).
constexpr std::size_t kMaxConfigurationBytes = std::size_t{16} << 20;

struct Property {
  std::string name;
  std::string value;
};

// A writer and whether the filter's description was good.
struct Loaded {
  // Null with `good` set means a valid but disabled filter; null without it means a failure that
  // has already been reported.
  std::shared_ptr<LogWriter> writer;
  bool good = false;
};

// Strips blanks, carriage returns and line feeds from both ends. A tab is not in the set: it
// stays, and also shields any blanks behind it. Text of nothing but these characters becomes
// empty, which later counts as a missing property.
std::string_view trimValue(std::string_view value) {
  const std::size_t first = value.find_first_not_of(" \r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = value.find_last_not_of(" \r\n");
  return value.substr(first, last - first + 1);
}

// Only the exact text "false" switches an option off. "False", "0" and even an empty property
// element switch it on.
bool yes(std::string_view value) {
  return value != "false";
}

// The character data directly inside `element`, as the decoder keeps it.
std::string elementText(const pugi::xml_node& element) {
  std::string text;
  // Pieces are joined in document order, so a CDATA section "WARN" followed by the text "ING"
  // reads as "WARNING". Text inside nested elements is left out.
  for (const pugi::xml_node& child : element.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    }
  }
  return text;
}

// The text of the last child named `name`, or empty.
std::string childText(const pugi::xml_node& element, const char* name) {
  std::string text;
  for (const pugi::xml_node& child : element.children(name)) {
    // Assigns rather than appends, so a later duplicate replaces an earlier one, even when the
    // later one is empty.
    text = elementText(child);
  }
  return text;
}

// Only warns. The property is ignored and the filter is still loaded, so callers carry on with the
// next property.
void unknownProperty(const ConfigEnvironment& environment,
                     std::string_view type, const Property& property,
                     std::string_view filename) {
  environment.report(base::Format(
      "LoadConfiguration: Warning: Unknown property \"%s\" for %s filter in "
      "%s\n",
      property.name, type, filename));
}

// Callers ask after going through all properties, so warnings about unknown ones come out before
// this error, and the value tested is the last one given.
bool requireProperty(const ConfigEnvironment& environment,
                     std::string_view type, std::string_view name,
                     std::string_view value, std::string_view filename) {
  if (!value.empty()) {
    return true;
  }
  environment.report(base::Format(
      "LoadConfiguration: Error: Required property \"%s\" for %s filter "
      "missing in %s\n",
      name, type, filename));
  return false;
}

Loaded create(const ConfigEnvironment& environment,
              const WriterSettings& settings, bool enabled) {
  // Reached only after the property checks, so a disabled filter must still be described
  // correctly, but no writer is made for it and hence no file or socket is opened.
  if (!enabled) {
    return {nullptr, true};
  }
  std::shared_ptr<LogWriter> writer = environment.create(settings);
  // The writer has said why it could not be made; a filter without its
  // writer would lose every record, so the description counts as bad.
  return {writer, writer != nullptr};
}

Loaded xmlToConsoleLogWriter(std::string_view filename,
                             const std::vector<Property>& properties,
                             bool enabled,
                             const ConfigEnvironment& environment) {
  // A console filter takes no properties, so each one draws a warning.
  for (const Property& property : properties) {
    unknownProperty(environment, "console", property, filename);
  }
  return create(environment, WriterSettings{}, enabled);
}

Loaded xmlToFileLogWriter(std::string_view filename,
                          const std::vector<Property>& properties, bool enabled,
                          const ConfigEnvironment& environment) {
  // Starts from the defaults, and a later property of the same name overwrites an earlier one. A
  // property that is present but empty also overwrites: an empty "format" replaces the default
  // pattern with empty text.
  WriterSettings settings;
  settings.kind = WriterSettings::Kind::kFile;
  for (const Property& property : properties) {
    const std::string_view value = trimValue(property.value);
    if (property.name == "filename") {
      settings.filename = value;
    } else if (property.name == "format") {
      settings.format = value;
    } else if (property.name == "maxlines") {
      // Line counts scale by 1000 and sizes by 1024: "10K" lines are 10000, while a size of "10M"
      // is 10485760. Text that is not a number gives 0 without a message.
      settings.maxlines = StrToNumSuffix(value, 1000);
    } else if (property.name == "maxsize") {
      settings.maxsize = StrToNumSuffix(value, 1024);
    } else if (property.name == "daily") {
      settings.daily = yes(value);
    } else if (property.name == "rotate") {
      settings.rotate = yes(value);
    } else {
      unknownProperty(environment, "file", property, filename);
    }
  }
  if (!requireProperty(environment, "file", "filename", settings.filename,
                       filename)) {
    return {nullptr, false};
  }
  return create(environment, settings, enabled);
}

Loaded xmlToXMLLogWriter(std::string_view filename,
                         const std::vector<Property>& properties, bool enabled,
                         const ConfigEnvironment& environment) {
  WriterSettings settings;
  settings.kind = WriterSettings::Kind::kXml;
  for (const Property& property : properties) {
    const std::string_view value = trimValue(property.value);
    if (property.name == "filename") {
      settings.filename = value;
    } else if (property.name == "maxrecords") {
      // Records share the field that file writers use for lines; CreateWriter passes it to
      // SetRotateLines for both kinds.
      settings.maxlines = StrToNumSuffix(value, 1000);
    } else if (property.name == "maxsize") {
      settings.maxsize = StrToNumSuffix(value, 1024);
    } else if (property.name == "daily") {
      settings.daily = yes(value);
    } else if (property.name == "rotate") {
      settings.rotate = yes(value);
    } else {
      unknownProperty(environment, "xml", property, filename);
    }
  }
  if (!requireProperty(environment, "xml", "filename", settings.filename,
                       filename)) {
    return {nullptr, false};
  }
  return create(environment, settings, enabled);
}

Loaded xmlToSocketLogWriter(std::string_view filename,
                            const std::vector<Property>& properties,
                            bool enabled,
                            const ConfigEnvironment& environment) {
  // The protocol stays "udp" unless a property sets it. Its value is not checked here but handed
  // on to the writer's creation.
  WriterSettings settings;
  settings.kind = WriterSettings::Kind::kSocket;
  for (const Property& property : properties) {
    const std::string_view value = trimValue(property.value);
    if (property.name == "endpoint") {
      settings.endpoint = value;
    } else if (property.name == "protocol") {
      settings.protocol = value;
    } else {
      unknownProperty(environment, "socket", property, filename);
    }
  }
  if (!requireProperty(environment, "socket", "endpoint", settings.endpoint,
                       filename)) {
    return {nullptr, false};
  }
  return create(environment, settings, enabled);
}

// Returns the level with the long name `name`.
bool levelFromName(std::string_view name, Level& level) {
  for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
    if (kLevelNames[i] == name) {
      // The position in the table is used as the enumerator's value, so kLevelNames must keep the
      // order of Level. The comparison is case-sensitive, and `level` is left untouched when
      // nothing matches.
      level = static_cast<Level>(i);
      return true;
    }
  }
  return false;
}

// Reads the whole file, or says why not in the words of the messages.
struct ReadOutcome {
  // May hold part of the file when `read_error` is set, so both error texts must be tested before
  // this is used.
  std::string contents;
  std::string open_error;
  std::string read_error;
};

ReadOutcome readFile(const std::string& filename) {
  ReadOutcome outcome;
  int fd;
  do {
    fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    outcome.open_error = "open " + filename + ": " + ErrnoText(errno);
    return outcome;
  }
  char buffer[8192];
  for (;;) {
    // A directory can be opened for reading, so it fails here and is reported as a read error
    // rather than an open error.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      outcome.read_error = "read " + filename + ": " + ErrnoText(errno);
      break;
    }
    if (n == 0) {
      break;
    }
    // Tested before appending, so the contents never grow past the limit; a file of exactly 16 MiB
    // is still accepted.
    if (outcome.contents.size() + static_cast<std::size_t>(n) >
        kMaxConfigurationBytes) {
      outcome.read_error = "read " + filename + ": " + ErrnoText(EFBIG);
      break;
    }
    outcome.contents.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return outcome;
}

std::int64_t saturatingProduct(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) {
    // An overflowing product has no zero operand, so the two signs alone tell which end of the
    // range to clamp to.
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
  }
  return product;
}

[[noreturn]] void exitFailed() {
  // As an immediate exit: writers started by earlier filters may still be
  // busy, and the process must not wait for them. Buffered output of the
  // program's own is not lost, though.
  std::cout.flush();
  // _Exit runs no destructors or exit handlers and need not flush C streams, so both kinds of
  // output are flushed by hand first.
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

std::int64_t StrToNumSuffix(std::string_view text, std::int64_t multiplier) {
  std::int64_t factor = 1;
  // A lone "K" is not taken as a suffix; it goes on to the number parser, fails there and gives 0.
  if (text.size() > 1) {
    int power = 0;
    switch (text.back()) {
      case 'K':
      case 'k':
        power = 1;
        break;
      case 'M':
      case 'm':
        power = 2;
        break;
      case 'G':
      case 'g':
        power = 3;
        break;
      default:
        break;
    }
    if (power > 0) {
      text.remove_suffix(1);
      for (int i = 0; i < power; ++i) {
        // Builds multiplier to the given power: "3m" with 1000 yields 1000, then 1000000, and so
        // 3000000 in the end. Saturating at each step keeps a large multiplier from wrapping
        // around.
        factor = saturatingProduct(factor, multiplier);
      }
    }
  }
  // A sign is allowed, blanks and anything else are not.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') {
    // from_chars accepts a minus but no plus, so the plus is dropped here. In "+-5" it is kept,
    // which makes the parse fail instead of reading -5.
    text.remove_prefix(1);
  }
  std::int64_t number = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be used up: "1.5M" loses its suffix, stops at the point and gives 0.
  // Digits that overflow by themselves also give 0; clamping applies only to the product below, as
  // with "99999999999G".
  if (text.empty() || error != std::errc() ||
      end != text.data() + text.size()) {
    return 0;
  }
  return saturatingProduct(number, factor);
}

std::shared_ptr<LogWriter> CreateWriter(const WriterSettings& settings) {
  switch (settings.kind) {
    case WriterSettings::Kind::kConsole:
      return NewConsoleLogWriter();
    case WriterSettings::Kind::kFile: {
      auto writer = NewFileLogWriter(settings.filename, settings.rotate);
      // A failed creation is passed on as null, and the limits are set only on a writer that
      // exists. Rotation itself is a creation argument, not one of these setters.
      if (writer != nullptr) {
        writer->SetFormat(settings.format)
            .SetRotateLines(settings.maxlines)
            .SetRotateSize(settings.maxsize)
            .SetRotateDaily(settings.daily);
      }
      return writer;
    }
    case WriterSettings::Kind::kXml: {
      auto writer = NewXMLLogWriter(settings.filename, settings.rotate);
      if (writer != nullptr) {
        writer->SetRotateLines(settings.maxlines)
            .SetRotateSize(settings.maxsize)
            .SetRotateDaily(settings.daily);
      }
      return writer;
    }
    case WriterSettings::Kind::kSocket:
      return NewSocketLogWriter(settings.protocol, settings.endpoint);
  }
  // Reached only if `kind` holds a value outside the enumeration.
  return nullptr;
}

ConfigEnvironment SystemConfigEnvironment() {
  return ConfigEnvironment{WriteStderr, CreateWriter};
}

// Works through the filters in document order and stops at the first bad one. Nothing is rolled
// back, so a caller that goes on after false has a partly configured logger.
bool ApplyConfiguration(Logger& logger, std::string_view filename,
                        std::string_view contents,
                        const ConfigEnvironment& environment) {
  pugi::xml_document document;
  // Whitespace-only text is kept: a tag of blanks is a tag, not a missing
  // one. No entity beyond the predefined ones is ever expanded.
  const unsigned options = pugi::parse_cdata | pugi::parse_escapes |
                           pugi::parse_eol | pugi::parse_ws_pcdata;
  // The length is passed explicitly, so `contents` needs no terminating null. Fixing the encoding
  // to UTF-8 turns off detection from the bytes.
  const pugi::xml_parse_result parsed = document.load_buffer(
      contents.data(), contents.size(), options, pugi::encoding_utf8);
  if (!parsed) {
    const std::string reason =
        base::Format("%s at offset %d", parsed.description(), parsed.offset);
    environment.report(base::Format(
        "LoadConfiguration: Error: Could not parse XML configuration in %q: "
        "%s\n",
        filename, reason));
    return false;
  }

  const pugi::xml_node root = document.document_element();
  // Only direct children of the root count; other elements are skipped without a message.
  for (const pugi::xml_node& element : root.children("filter")) {
    bool bad = false;
    const pugi::xml_attribute enabled_attribute = element.attribute("enabled");
    // A missing attribute reads as empty text, so enabled="" is rejected in the same way as no
    // attribute at all.
    const std::string enabled_text = enabled_attribute.value();
    if (enabled_text.empty()) {
      environment.report(base::Format(
          "LoadConfiguration: Error: Required attribute %s for filter "
          "missing in %s\n",
          "enabled", filename));
      bad = true;
    }
    const bool enabled = !bad && enabled_text != "false";

    const std::string tag = childText(element, "tag");
    const std::string type = childText(element, "type");
    const std::string level_name = childText(element, "level");
    const std::pair<const char*, const std::string*> required[] = {
        {"tag", &tag}, {"type", &type}, {"level", &level_name}};
    // Goes through all three without stopping, so one run shows everything that is missing.
    for (const auto& [name, value] : required) {
      if (value->empty()) {
        environment.report(base::Format(
            "LoadConfiguration: Error: Required child <%s> for filter "
            "missing in %s\n",
            name, filename));
        bad = true;
      }
    }
    Level level = Level::kFinest;
    // An absent level also fails here, since its empty name matches no level; it therefore draws
    // two messages.
    if (!levelFromName(level_name, level)) {
      environment.report(base::Format(
          "LoadConfiguration: Error: Required child <%s> for filter has "
          "unknown value in %s: %s\n",
          "level", filename, level_name));
      bad = true;
    }
    // The decision waits until every check above has reported, and comes before any writer is
    // made, so a bad filter leaves no file or socket behind.
    if (bad) {
      return false;
    }

    std::vector<Property> properties;
    for (const pugi::xml_node& property : element.children("property")) {
      // A property without a name attribute gets an empty name and later draws the
      // unknown-property warning. Document order is kept because the last duplicate wins.
      properties.push_back(
          Property{property.attribute("name").value(), elementText(property)});
    }

    Loaded loaded;
    if (type == "console") {
      loaded =
          xmlToConsoleLogWriter(filename, properties, enabled, environment);
    } else if (type == "file") {
      loaded = xmlToFileLogWriter(filename, properties, enabled, environment);
    } else if (type == "xml") {
      loaded = xmlToXMLLogWriter(filename, properties, enabled, environment);
    } else if (type == "socket") {
      loaded = xmlToSocketLogWriter(filename, properties, enabled, environment);
    } else {
      environment.report(base::Format(
          "LoadConfiguration: Error: Could not load XML configuration in "
          "%s: unknown filter type \"%s\"\n",
          filename, type));
      return false;
    }
    if (!loaded.good) {
      return false;
    }
    // An enabled filter that got this far has a non-null writer. A disabled one has none and must
    // not be added.
    if (enabled) {
      logger.AddFilter(tag, level, loaded.writer);
    }
  }
  return true;
}

void Logger::LoadConfiguration(std::string_view filename) {
  // Comes before the file is even opened, so the previous filters are gone whether or not loading
  // succeeds, and their writers are closed before new ones are created.
  Close();
  const std::string name(filename);
  const ReadOutcome file = readFile(name);
  if (!file.open_error.empty()) {
    WriteStderr(base::Format(
        "LoadConfiguration: Error: Could not open %q for reading: %s\n", name,
        file.open_error));
    exitFailed();
  }
  // Ends here even if some bytes were read, so a truncated document is never applied.
  if (!file.read_error.empty()) {
    WriteStderr(
        base::Format("LoadConfiguration: Error: Could not read %q: %s\n", name,
                     file.read_error));
    exitFailed();
  }
  if (!ApplyConfiguration(*this, name, file.contents,
                          SystemConfigEnvironment())) {
    exitFailed();
  }
}

}  // namespace logger
