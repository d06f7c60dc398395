/*
 * Keeps a terminal mark inside each stream, in an iword slot, and lets the output operator for
 * OutsideText choose by it between escaped and unchanged text.
 */
#include "platform/base/terminal_stream.hpp"

#include <unistd.h>

#include <iostream>

#include "platform/base/terminal_text.hpp"

namespace base {
namespace {

int markIndex() {
  // xalloc hands out a new index per call, so it is kept for all streams. Slots start at zero,
  // which makes an unmarked stream count as no terminal.
  static const int index = std::ios_base::xalloc();
  return index;
}

}  // namespace

void MarkTerminal(std::ios_base& stream, bool terminal) {
  stream.iword(markIndex()) = terminal ? 1 : 0;
}

bool IsTerminal(std::ios_base& stream) {
  return stream.iword(markIndex()) != 0;
}

void MarkStandardStreams() {
  MarkTerminal(std::cin, ::isatty(STDIN_FILENO) == 1);
  MarkTerminal(std::cout, ::isatty(STDOUT_FILENO) == 1);
  const bool error_terminal = ::isatty(STDERR_FILENO) == 1;
  MarkTerminal(std::cerr, error_terminal);
  MarkTerminal(std::clog, error_terminal);
}

std::ostream& operator<<(std::ostream& out, const OutsideText& outside) {
  if (IsTerminal(out)) {
    return out << TerminalText(outside.text, LineEnds::kKeepCrLf);
  }
  return out << outside.text;
}

}  // namespace base
