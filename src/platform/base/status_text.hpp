#pragma once
// The standard reason phrases of HTTP status codes, worded as the Go
// standard library words them, for failure messages such as "404 Not Found".

#include <string>

namespace base {

// The reason phrase of `code` ("Not Found" for 404), or "" when the code
// has none.
std::string StatusText(int code);

}  // namespace base
