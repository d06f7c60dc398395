#pragma once
// The files carried inside the program: the ten message catalogues, stored
// gzip-compressed and decompressed on every read. Nothing is read from disk.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace plugin {

// Returns the decompressed bytes of the embedded file `name`. Backslashes in
// `name` count as slashes. Fails with "Asset <name> not found" for an unknown
// name, naming it as passed in.
[[nodiscard]] base::Result<std::string> Asset(std::string_view name);

// Returns the names of all embedded files, sorted.
std::vector<std::string> AssetNames();

}  // namespace plugin
