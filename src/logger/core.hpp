#pragma once
// The levelled logger: eight severity levels, the record a logging call
// creates, the writer interface, and `Logger`, a set of named filters that
// each pass records at or above a minimum level to one writer. Writers
// format and write on background tasks of their own (termlog, filelog,
// socklog), so a logging call only builds the record and queues it.
//
// A level that no filter accepts costs only the scan of the filters: no
// clock reading, no call-site lookup and no formatting happen for it.

#include <array>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <map>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

#include "logger/clock.hpp"
#include "platform/base/format.hpp"
#include "platform/base/result.hpp"

namespace logger {

// Severity, rising. TRACE lies between DEBUG and INFO.
enum class Level : int {
  kFinest = 0,
  kFine = 1,
  kDebug = 2,
  kTrace = 3,
  kInfo = 4,
  kWarning = 5,
  kError = 6,
  kCritical = 7,
};

// The short names writers print, indexed by level value.
inline constexpr std::array<std::string_view, 8> kLevelStrings = {
    "FNST", "FINE", "DEBG", "TRAC", "INFO", "WARN", "EROR", "CRIT"};

// The long names the XML configuration accepts, indexed by level value.
inline constexpr std::array<std::string_view, 8> kLevelNames = {
    "FINEST", "FINE", "DEBUG", "TRACE", "INFO", "WARNING", "ERROR", "CRITICAL"};

// The short name of `level`, or "UNKNOWN" for a value outside the eight.
std::string_view LevelString(Level level);

// Capacity of the record queue of every console, file and socket writer.
inline constexpr std::size_t kLogBufferLength = 32;

// One logged event. Created once and shared read-only by every writer that
// receives it.
struct LogRecord {
  Level level = Level::kFinest;
  Time created;        // When the logging operation was called.
  std::string source;  // "function:line" of the call, or empty.
  std::string message;
};

using RecordPtr = std::shared_ptr<const LogRecord>;

// What every writer offers. Writers are safe to use from any thread.
class LogWriter {
 public:
  virtual ~LogWriter() = default;
  // Stops accepting records; the writer finishes what is queued and then
  // releases its output. Does not wait for that.
  virtual void Close() = 0;
  // Queues `record`. Blocks while the writer's queue is full; drops the
  // record when the writer is closed or its task has stopped.
  virtual void LogWrite(RecordPtr record) = 0;
  // Blocks until the writer's task has ended: after `Close` once the queue
  // is drained, or after a failure stopped it. Call `Close` first, or the
  // wait lasts until somebody else does.
  virtual void Wait() {}
  // As `Wait`, but gives up after `timeout`; returns whether the task ended.
  [[nodiscard]] virtual bool WaitFor(std::chrono::milliseconds /*timeout*/) {
    return true;
  }
};

// A minimum level and the writer it feeds.
struct Filter {
  Level level = Level::kFinest;
  std::shared_ptr<LogWriter> writer;
};

// Returns the function name of `pretty` (a compiler's full signature such as
// "void worker::W::run(int)") without return type, parameters and template
// notes: "worker::W::run". Never fails; unusual forms come back unchanged.
std::string ReadableFunctionName(std::string_view pretty);

// The format text of `Logf`, together with where it was called.
class FormatText {
 public:
  template <typename S>
  requires std::convertible_to<const S&, std::string_view> FormatText(
      const S& text,
      std::source_location where = std::source_location::current())
      : text_(text), where_(where) {}
  FormatText(const char* text,
             std::source_location where = std::source_location::current())
      : text_(text == nullptr ? "" : text), where_(where) {}

  std::string_view text() const { return text_; }
  const std::source_location& where() const { return where_; }

 private:
  std::string_view text_;
  std::source_location where_;
};

// The first argument of a level operation (`Debug`, `Warn`, ...), together
// with where it was called. It is one of three kinds: a format text; a
// producer, a function without arguments returning the message; or any
// other value, shown in its default text form.
class FirstArg {
 public:
  enum class Kind { kText, kProducer, kValue };

  FirstArg(const char* text,
           std::source_location where = std::source_location::current())
      : kind_(Kind::kText), text_(text == nullptr ? "" : text), where_(where) {}
  template <typename S>
  requires std::convertible_to<const S&, std::string_view> FirstArg(
      const S& text,
      std::source_location where = std::source_location::current())
      : kind_(Kind::kText), text_(text), where_(where) {}
  template <typename F>
  requires(!std::convertible_to<const F&, std::string_view> &&
           std::is_invocable_r_v<std::string, const F&>)
      FirstArg(const F& producer,
               std::source_location where = std::source_location::current())
      : kind_(Kind::kProducer),
        object_(&producer),
        render_([](const void* object) -> std::string {
          return (*static_cast<const F*>(object))();
        }),
        where_(where) {}
  template <typename T>
  requires(!std::convertible_to<const T&, std::string_view> &&
           !std::is_invocable_v<const T&> &&
           std::constructible_from<base::FormatArg, const T&>)
      FirstArg(const T& value,
               std::source_location where = std::source_location::current())
      : kind_(Kind::kValue),
        object_(&value),
        render_([](const void* object) -> std::string {
          return base::Format("%v", *static_cast<const T*>(object));
        }),
        where_(where) {}

  Kind kind() const { return kind_; }
  // The format text; for kText only.
  std::string_view text() const { return text_; }
  // The producer's result (kProducer) or the value's text form (kValue).
  std::string Render() const { return render_(object_); }
  const std::source_location& where() const { return where_; }

 private:
  Kind kind_;
  std::string_view text_;
  const void* object_ = nullptr;
  std::string (*render_)(const void*) = nullptr;
  std::source_location where_;
};

// A set of named filters. Filters are added, replaced and closed while no
// other thread logs through the same logger; logging from several threads at
// once is safe, since it only reads the set.
class Logger {
 public:
  Logger() = default;
  Logger(Logger&&) = default;
  Logger& operator=(Logger&&) = default;

  // Sets the filter `name` to `level` and `writer`, replacing an entry of
  // that name without closing its writer. A null `writer` adds nothing.
  Logger& AddFilter(std::string name, Level level,
                    std::shared_ptr<LogWriter> writer);
  // Closes every filter's writer and removes the filter.
  void Close();
  const std::map<std::string, Filter>& filters() const { return filters_; }
  // True when some filter takes records of `level`.
  bool Accepts(Level level) const;

  // The clock that dates records; the machine's local time by default.
  void SetClock(Clock clock) { clock_ = std::move(clock); }

  // Logs `message` with `source` as they are: no call-site lookup, no
  // formatting.
  void Log(Level level, std::string_view source, std::string_view message);

  // Logs `format` applied to `args`; without arguments the format text is
  // the message, percent signs included.
  template <typename... A>
  void Logf(Level level, FormatText format, const A&... args) {
    if (!Accepts(level)) {
      return;
    }
    logFormatted(level, format.where(), format.text(), args...);
  }

  // Logs the result of `producer`, which is only called when a filter takes
  // the level.
  template <typename F>
  requires std::is_invocable_r_v<std::string, const F&>
  void Logc(Level level, const F& producer,
            std::source_location where = std::source_location::current()) {
    if (!Accepts(level)) {
      return;
    }
    emitWith(level, where, [&] { return std::string(producer()); });
  }

  template <typename... A>
  void Finest(FirstArg first, const A&... args) {
    leveled(Level::kFinest, first, args...);
  }
  template <typename... A>
  void Fine(FirstArg first, const A&... args) {
    leveled(Level::kFine, first, args...);
  }
  template <typename... A>
  void Debug(FirstArg first, const A&... args) {
    leveled(Level::kDebug, first, args...);
  }
  template <typename... A>
  void Trace(FirstArg first, const A&... args) {
    leveled(Level::kTrace, first, args...);
  }
  template <typename... A>
  void Info(FirstArg first, const A&... args) {
    leveled(Level::kInfo, first, args...);
  }

  // These three always build the message, producers included, and return
  // it as a failure value whether or not a filter took it.
  template <typename... A>
  base::Error Warn(FirstArg first, const A&... args) {
    return failing(Level::kWarning, first, args...);
  }
  template <typename... A>
  base::Error Error(FirstArg first, const A&... args) {
    return failing(Level::kError, first, args...);
  }
  template <typename... A>
  base::Error Critical(FirstArg first, const A&... args) {
    return failing(Level::kCritical, first, args...);
  }

  // Replaces every filter by the ones the XML file `filename` describes
  // (config.hpp). Ends the process with status 1 on any error.
  void LoadConfiguration(std::string_view filename);

 private:
  using Builder = std::string (*)(const void* context);

  // Takes the time, forms the source from `where` (or uses `source` when
  // `where` is null), builds the message and hands the record to every
  // accepting filter.
  void emit(Level level, const std::source_location* where,
            std::string_view source, Builder build, const void* context);

  template <typename F>
  void emitWith(Level level, const std::source_location& where,
                const F& build) {
    emit(
        level, &where, {},
        [](const void* context) { return (*static_cast<const F*>(context))(); },
        &build);
  }

  template <typename... A>
  void logFormatted(Level level, const std::source_location& where,
                    std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
      emitWith(level, where, [&] { return std::string(format); });
    } else {
      emitWith(level, where, [&] { return base::Format(format, args...); });
    }
  }

  // The format for a first argument that is neither text nor producer: its
  // text form and one " %v" per further argument.
  static std::string valueFormat(const FirstArg& first, std::size_t count);

  template <typename... A>
  void leveled(Level level, const FirstArg& first, const A&... args) {
    if (!Accepts(level)) {
      return;
    }
    switch (first.kind()) {
      case FirstArg::Kind::kText:
        logFormatted(level, first.where(), first.text(), args...);
        return;
      case FirstArg::Kind::kProducer:
        emitWith(level, first.where(), [&] { return first.Render(); });
        return;
      case FirstArg::Kind::kValue: {
        const std::string format = valueFormat(first, sizeof...(A));
        logFormatted(level, first.where(), format, args...);
        return;
      }
    }
  }

  template <typename... A>
  base::Error failing(Level level, const FirstArg& first, const A&... args) {
    std::string message;
    switch (first.kind()) {
      case FirstArg::Kind::kText:
        message = base::Format(first.text(), args...);
        break;
      case FirstArg::Kind::kProducer:
        message = first.Render();
        break;
      case FirstArg::Kind::kValue:
        message = base::Format(valueFormat(first, sizeof...(A)), args...);
        break;
    }
    if (Accepts(level)) {
      logFormatted(level, first.where(), message);
    }
    return base::Error(std::move(message));
  }

  std::map<std::string, Filter> filters_;
  Clock clock_ = SystemNow;
};

// A logger with one filter, "stdout": `level` and a new console writer.
Logger NewDefaultLogger(Level level);

}  // namespace logger
