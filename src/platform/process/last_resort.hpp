#pragma once
// The process's last line of defence. Our code returns errors as values, but
// a library can still throw (an allocation that fails, above all); such an
// exception must end the run with one readable line and status 1, not with
// an abort and a core file.

#include <exception>
#include <string>

namespace process {

// The one line, with its line feed, that reports `failure`: "out of memory"
// for a failed allocation, otherwise the exception's own text.
std::string LastResortMessage(const std::exception_ptr& failure);

// Flushes standard output, writes the line for `failure` to standard error
// and ends the process with status 1, without running destructors that
// might block on other threads.
[[noreturn]] void EndWithLastResort(const std::exception_ptr& failure);

// Makes an exception that escapes any thread end the process through
// `EndWithLastResort`.
void InstallLastResortHandler();

}  // namespace process
