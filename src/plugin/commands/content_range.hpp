#pragma once
// Reading the "Content-Range" header of a download reply: the total length
// after the first slash, which sizes the progress line, and the first byte
// offset of "bytes S-E/T", which says where in the file the reply belongs.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/result.hpp"

namespace plugin {

// The text after the first slash of `header`, up to a second slash if any,
// as a signed 64-bit decimal number (an optional sign, digits only). None
// when there is no slash; an error when the text is not such a number.
[[nodiscard]] base::Result<std::optional<std::int64_t>> ContentRangeTotal(
    std::string_view header);

// S of "bytes S-E/T" (more blanks before S allowed): digits only, within
// 64 bits. None for any other form, such as "bytes */T", a header
// without a unit or slash, or an S that is not a plain number.
std::optional<std::int64_t> ContentRangeStart(std::string_view header);

}  // namespace plugin
