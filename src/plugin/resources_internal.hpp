#pragma once
// The embedded file table behind `Asset`, open to its tests.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace plugin {

// What is known of an embedded file besides its bytes.
struct bindataFileInfo {
  std::string name;
  std::int64_t size = 0;      // Decompressed bytes.
  std::uint32_t mode = 0644;  // Permission bits.
  std::int64_t mod_time = 0;  // Unix seconds; fixed for every file.
  bool is_dir = false;
};

struct asset {
  std::string bytes;
  bindataFileInfo info;
};

// Reads one embedded file: an accessor of the table.
using AssetAccessor = base::Result<asset> (*)();

// File names, with slashes, to accessors.
using AssetTable = std::map<std::string, AssetAccessor, std::less<>>;

// The table of the program's embedded files.
const AssetTable& EmbeddedFiles();

// Decompresses `data`, the stored form of the file `name`. Fails with
// "Read \"<name>\": <cause>" when the gzip stream is broken.
[[nodiscard]] base::Result<std::string> bindataRead(std::string_view data,
                                                    std::string_view name);

// `Asset` over `table`: looks up `name` with backslashes turned into
// slashes and calls its accessor.
[[nodiscard]] base::Result<std::string> assetFrom(const AssetTable& table,
                                                  std::string_view name);

}  // namespace plugin
