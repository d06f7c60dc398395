#include "platform/base/reader.hpp"

#include <algorithm>
#include <cstring>

namespace base {

Result<std::string> ReadAll(Reader& reader) {
  std::string out;
  char buffer[64 * 1024];
  for (;;) {
    auto n = reader.Read(buffer, sizeof buffer);
    if (!n) {
      return Fail(n.error());
    }
    if (*n == 0) {
      return out;
    }
    out.append(buffer, *n);
  }
}

Result<std::size_t> StringReader::Read(char* buffer, std::size_t size) {
  std::size_t n = std::min(size, data_.size() - offset_);
  std::memcpy(buffer, data_.data() + offset_, n);
  offset_ += n;
  return n;
}

}  // namespace base
