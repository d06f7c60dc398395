#pragma once
// Reading the user's answer to a yes/no question from the standard input,
// the way a console user types it: one word, ended by a blank or the end of
// the line.

#include <cstddef>
#include <istream>
#include <string>

namespace cli {

// Reads one word from `in`: leading blanks and tabs are skipped, and the word
// ends at the first blank, tab, carriage return or line feed, which is
// consumed. An empty line or the end of the input gives the empty word. A
// word longer than `limit` bytes comes back as its first `limit` + 1 bytes,
// so it never equals a shorter word, and the rest is left unread: endless
// input without a blank cannot keep the caller waiting.
std::string ReadWord(std::istream& in, std::size_t limit = 256);

// True only for the exact words "y" and "yes".
bool Confirms(const std::string& word);

}  // namespace cli
