#pragma once
// Which output streams reach a terminal, and writing outside text to them
// safely. Start-up marks the standard streams once by asking the system
// about the descriptors they write; writers of text that came from a host
// or a service then escape it only where a terminal would act on it, so
// files and pipes get the bytes unchanged.

#include <ios>
#include <ostream>
#include <string_view>

namespace base {

// Records whether `stream` writes to a terminal. Unmarked streams do not.
void MarkTerminal(std::ios_base& stream, bool terminal);

// True when `stream` was marked as writing to a terminal.
bool IsTerminal(std::ios_base& stream);

// Start-up step: marks std::cin and std::cout by their descriptors, and
// std::cerr and std::clog by standard error's.
void MarkStandardStreams();

// Text from outside the plug-in, written by `operator<<` unchanged, or,
// on a stream marked as a terminal, as `TerminalText` shows running text.
struct OutsideText {
  std::string_view text;
};

std::ostream& operator<<(std::ostream& out, const OutsideText& outside);

}  // namespace base
