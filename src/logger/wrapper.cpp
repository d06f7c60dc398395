/*
 * Keeps one heap-allocated logger, which InitGlobal replaces in place once, even when threads
 * race.
 */
#include "logger/wrapper.hpp"

#include <mutex>

namespace logger {

Logger& Global() {
  static Logger* global = new Logger();
  return *global;
}

void InitGlobal() {
  static std::once_flag once;
  std::call_once(once, [] { Global() = NewDefaultLogger(Level::kDebug); });
}

}  // namespace logger
