#pragma once
// The process-wide translate function and the start-up steps that bind it:
// the English catalogue first, then the locale chosen from LANG.

#include <string>
#include <string_view>

namespace plugin {

// Returns the selected catalogue's translation of `id`, or `id` itself when
// the catalogue has no (or an empty) entry. Safe to call from any thread
// once start-up has bound it.
std::string T(std::string_view id);

// Start-up steps: build the embedded file table and bind `T` to "en_US",
// whose catalogue is decompressed when `T` is first called. A catalogue that
// cannot be loaded is fatal (message on stderr, exit 1).
void BindDefaultLocale();

// Start-up step: choose the locale from LANG, rebind `T`, and write the
// warning for an unsupported locale, with a line end, to stderr.
void SelectLocale();

}  // namespace plugin
