#pragma once
// How many terminal columns a text takes: wide East Asian characters two,
// combining and non-printing characters and colour escape sequences none,
// everything else one. Independent of the locale, so a table lines up the
// same on every machine.

#include <string>
#include <string_view>
#include <vector>

namespace table {

// The display width of `text`; invalid UTF-8 bytes count one each.
int DisplayWidth(std::string_view text);

// True for the characters Go's unicode.IsSpace accepts.
bool IsSpace(char32_t rune);

// `text` without leading and trailing white space.
std::string_view TrimSpace(std::string_view text);

// `text` split at runs of white space; no empty words.
std::vector<std::string_view> SplitWords(std::string_view text);

// `text` split at line feeds; always at least one line.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace table
