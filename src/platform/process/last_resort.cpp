#include "platform/process/last_resort.hpp"

#include <unistd.h>

#include <iostream>
#include <new>
#include <string_view>

namespace process {

std::string LastResortMessage(const std::exception_ptr& failure) {
  std::string reason = "unknown exception";
  try {
    if (failure) {
      std::rethrow_exception(failure);
    }
    reason = "terminated";
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (const std::exception& exception) {
    reason = exception.what();
  } catch (...) {
    // Not derived from std::exception: nothing more to say about it.
  }
  return "error: " + reason + "\n";
}

void EndWithLastResort(const std::exception_ptr& failure) {
  try {
    std::cout.flush();
  } catch (...) {
    // Standard output failing as well must not stop the report.
  }
  std::string line;
  try {
    line = LastResortMessage(failure);
  } catch (...) {
    // Too little memory even for the text: a fixed one will do.
    line.clear();
  }
  constexpr std::string_view kFallback = "error: out of memory\n";
  const char* text = line.empty() ? kFallback.data() : line.data();
  std::size_t size = line.empty() ? kFallback.size() : line.size();
  while (size > 0) {
    ssize_t written = ::write(STDERR_FILENO, text, size);
    if (written <= 0) {
      break;
    }
    text += written;
    size -= static_cast<std::size_t>(written);
  }
  ::_exit(1);
}

void InstallLastResortHandler() {
  std::set_terminate([] { EndWithLastResort(std::current_exception()); });
}

}  // namespace process
