#pragma once
// Reading gzip streams (RFC 1952), the form the catalogues are carried in
// inside the program.

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace i18n {

// Decompresses `data`, a gzip stream of one or more members, and checks each
// member's checksum and length. The error names the cause: "EOF" (no data),
// "unexpected EOF" (cut short), "gzip: invalid header",
// "gzip: invalid checksum" or "flate: corrupt input".
[[nodiscard]] base::Result<std::string> Gunzip(std::string_view data);

}  // namespace i18n
