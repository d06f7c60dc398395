#pragma once
// The library's start-up: the process-wide logger `Global`, created with one
// console filter at level DEBUG before anything else of the program runs.

#include "logger/core.hpp"

namespace logger {

// Creates `Global` as `NewDefaultLogger(Level::kDebug)`. The plug-in's
// main() calls it first; later calls do nothing.
void InitGlobal();

// The process-wide logger; empty until `InitGlobal`. Never destroyed, so
// process exit neither races nor waits for its console writer's task.
Logger& Global();

}  // namespace logger
