#pragma once
// Reading the "Content-Range" header of a download reply: the total length
// after the first slash, which sizes the progress line, the first byte
// offset of "bytes S-E/T", which says where in the file the reply belongs,
// and the length of the range, which the body must match.

#include <cstdint>
#include <optional>
#include <string>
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

// E - S + 1 of "bytes S-E/T", S as `ContentRangeStart` reads it and E the
// same way, no less than S: the number of bytes the reply announces. None
// for any other form.
std::optional<std::int64_t> ContentRangeLength(std::string_view header);

// What to tell the user when a download reply whose Content-Range is
// `header` brought `received` body bytes, if that is not the length the
// header announces: how many of how many arrived, that the bytes are kept,
// and, when the reply carries a Content-Encoding (`encoding`) other than
// identity, that something on the way may have re-encoded it and so
// changed the count. None when the count matches or nothing was announced.
std::optional<std::string> ReplyLengthMismatch(std::string_view header,
                                               std::string_view encoding,
                                               std::int64_t received);

}  // namespace plugin
