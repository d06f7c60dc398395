#pragma once
// Reply bodies shown to the user as text: messages and error answers. When
// a caller asked for gzip itself, the client hands bodies over as sent, and
// a proxy on the way may compress one that the service sent plain; shown
// raw, it would be unreadable. Data bodies (downloads, streams) never pass
// through here: they are stored exactly as they arrive.

#include <cstddef>
#include <string>

#include "platform/base/reader.hpp"
#include "platform/base/result.hpp"
#include "platform/http/message.hpp"

namespace http {

// Reads the whole body of `response`, decoded when its Content-Encoding is
// gzip (letter case and blanks around it aside); any other encoding is left
// as it is. More than `limit` bytes after decoding is an error, so a small
// compressed body cannot inflate without bound; a damaged gzip stream is an
// error too. Either way the body is consumed.
[[nodiscard]] base::Result<std::string> ReadText(
    Response& response, std::size_t limit = base::kMaxHeldBytes);

}  // namespace http
