/*
 * Turns an accepted logging call into one dated record and hands it to each writer whose filter
 * takes the level. Callers ask `Accepts` before they reach `emit`, which reads the clock, forms
 * the source text, runs the message builder and passes the record on. The filter map is the state
 * these steps share: `AddFilter` and `Close` change it, `Accepts` and `emit` only walk it.
 */
#include "logger/core.hpp"

#include <cstddef>

#include "logger/termlog.hpp"

namespace logger {

namespace {

bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_';
}

// Returns the index just past the parenthesised group that opens at `open`,
// or `text.size()` when it never closes.
std::size_t skipGroup(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

// Returns the index just past an operator's symbol that starts at `from`
// (after the keyword "operator"): "()", "<<=", "[]", "new[]", or a
// conversion operator's type.
std::size_t skipOperatorSymbol(std::string_view text, std::size_t from) {
  // Tested first, because the loop below would stop at once on the symbol's own "(" and take the
  // symbol for empty.
  if (text.substr(from, 2) == "()") {
    return from + 2;
  }
  std::size_t i = from;
  while (i < text.size() && text[i] != '(') {
    ++i;
  }
  return i;
}

}  // namespace

std::string_view LevelString(Level level) {
  const int value = static_cast<int>(level);
  // Checked while still signed: -1 cast to `std::size_t` would become a huge index.
  if (value < 0 || value >= static_cast<int>(kLevelStrings.size())) {
    return "UNKNOWN";
  }
  return kLevelStrings[static_cast<std::size_t>(value)];
}

std::string ReadableFunctionName(std::string_view pretty) {
  // Find the parameter list of the function itself: the first "(" outside
  // template arguments that follows a name. Groups such as "(anonymous
  // namespace)" follow a blank, a colon or nothing, and are skipped.
  int angle = 0;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < pretty.size()) {
    const char c = pretty[i];
    if (c == '<') {
      ++angle;
    } else if (c == '>') {
      if (angle > 0) {
        --angle;
      }
    } else if (c == ' ' && angle == 0) {
      // The name can only start after the latest blank outside template arguments, so return types
      // and "static" fall away.
      start = i + 1;
    } else if (c == 'o' && pretty.substr(i, 8) == "operator" &&
               (i == 0 || !isIdentifierChar(pretty[i - 1])) &&
               (i + 8 >= pretty.size() || !isIdentifierChar(pretty[i + 8]))) {
      // Jumping over the symbol keeps the "<" of "operator<" out of `angle` and the blank of
      // "operator bool" from moving `start`.
      i = skipOperatorSymbol(pretty, i + 8);
      if (i < pretty.size() && pretty[i] == '(' && angle == 0) {
        return std::string(pretty.substr(start, i - start));
      }
      continue;
    } else if (c == '(') {
      const bool follows_name =
          i > 0 && (isIdentifierChar(pretty[i - 1]) || pretty[i - 1] == '>');
      if (follows_name && angle == 0) {
        return std::string(pretty.substr(start, i - start));
      }
      // Blanks inside the group are passed over too, so "void (anonymous namespace)::helper()"
      // keeps `start` at 5, on the "(".
      i = skipGroup(pretty, i);
      continue;
    }
    ++i;
  }
  return std::string(pretty);
}

Logger& Logger::AddFilter(std::string name, Level level,
                          std::shared_ptr<LogWriter> writer) {
  // `emit` and `Close` call through the writer unchecked, so a null one must never enter the map.
  if (writer != nullptr) {
    filters_[std::move(name)] = Filter{level, std::move(writer)};
  }
  return *this;
}

void Logger::Close() {
  for (auto& [name, filter] : filters_) {
    filter.writer->Close();
  }
  filters_.clear();
}

bool Logger::Accepts(Level level) const {
  for (const auto& [name, filter] : filters_) {
    if (filter.level <= level) {
      return true;
    }
  }
  return false;
}

void Logger::Log(Level level, std::string_view source,
                 std::string_view message) {
  if (!Accepts(level)) {
    return;
  }
  // `context` points at the local `message`, which is enough because `emit` runs the builder
  // before it returns.
  emit(
      level, nullptr, source,
      [](const void* context) {
        return std::string(*static_cast<const std::string_view*>(context));
      },
      &message);
}

void Logger::emit(Level level, const std::source_location* where,
                  std::string_view source, Builder build, const void* context) {
  auto record = std::make_shared<LogRecord>();
  record->level = level;
  // Read before the message is built, so a slow producer does not shift the record's time.
  record->created = clock_();
  if (where == nullptr) {
    record->source = source;
  } else if (where->function_name()[0] != '\0') {
    record->source = ReadableFunctionName(where->function_name()) + ":" +
                     std::to_string(where->line());
  }
  record->message = build(context);
  // From here the record is const, since several writers may hold it at once.
  const RecordPtr shared = std::move(record);
  for (const auto& [name, filter] : filters_) {
    if (filter.level <= level) {
      filter.writer->LogWrite(shared);
    }
  }
}

// For 2.5 with two further arguments this gives "2.5 %v %v", which the caller then formats with
// those arguments.
std::string Logger::valueFormat(const FirstArg& first, std::size_t count) {
  std::string format = first.Render();
  for (std::size_t i = 0; i < count; ++i) {
    format += " %v";
  }
  return format;
}

Logger NewDefaultLogger(Level level) {
  Logger logger;
  logger.AddFilter("stdout", level, NewConsoleLogWriter());
  return logger;
}

}  // namespace logger
