#pragma once
// Column alignment of tab-separated text, as help screens lay out their name
// and usage columns: a tab ends a cell, and the cells of one column over
// consecutive lines that all have that column are padded with blanks to the
// widest of them plus two. The text after a line's last tab is never padded,
// so a line without tabs ends every column above it.

#include <string>
#include <string_view>

namespace cli {

// Returns `text` with its tabs replaced by the padding described above.
// Widths count characters (UTF-8 sequences), not bytes.
std::string AlignTabs(std::string_view text);

}  // namespace cli
