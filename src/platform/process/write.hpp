#pragma once
// Writing to a descriptor without losing part of the text to a short or
// interrupted write.

#include <string_view>

namespace process {

// Writes all of `data` to `fd`, again after an interrupted write; returns
// 0, or the errno of the write the system refused.
int WriteAll(int fd, std::string_view data);

}  // namespace process
