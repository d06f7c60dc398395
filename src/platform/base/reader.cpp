/*
 * Reads a byte source into memory under a size limit: ReadAll turns the outcome of ReadUpTo into
 * the text or an error.
 */
#include "platform/base/reader.hpp"

#include <algorithm>
#include <cstring>

namespace base {

Result<bool> ReadUpTo(Reader& reader, std::string& out, std::size_t limit) {
  // The one extra byte tells a body of exactly `limit` bytes from a longer one. `limit` must be
  // below the largest size_t, or the sum wraps to zero. Bytes already in `out` count too.
  const std::size_t stop = limit + 1;
  char buffer[64 * 1024];
  while (out.size() < stop) {
    auto n = reader.Read(buffer, std::min(sizeof buffer, stop - out.size()));
    if (!n) {
      return Fail(n.error());
    }
    if (*n == 0) {
      return true;
    }
    // Doubling past the limit would reserve twice what may ever be held.
    const std::size_t want = out.size() + *n;
    if (want > out.capacity()) {
      out.reserve(std::min(std::max(want, 2 * out.capacity()), stop));
    }
    out.append(buffer, *n);
  }
  return false;
}

Error TooLarge(std::size_t limit) {
  return Error("body exceeds the limit of " + std::to_string(limit) + " bytes");
}

Result<std::string> ReadAll(Reader& reader, std::size_t limit) {
  std::string out;
  auto ended = ReadUpTo(reader, out, limit);
  if (!ended) {
    return Fail(ended.error());
  }
  if (!*ended) {
    return Fail(TooLarge(limit));
  }
  return out;
}

Result<std::size_t> StringReader::Read(char* buffer, std::size_t size) {
  // Once all is consumed this is 0, which callers take as the end.
  std::size_t n = std::min(size, data_.size() - offset_);
  std::memcpy(buffer, data_.data() + offset_, n);
  offset_ += n;
  return n;
}

}  // namespace base
