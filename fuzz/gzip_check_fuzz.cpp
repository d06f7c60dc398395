// A downloaded file is untrusted bytes, and the gzip check reads all of
// them: the outcome must not depend on how the bytes are cut into pieces,
// and a fault must lie within the data it was found in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/base/gzip_check.hpp"

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::optional<base::GzipFault> check(const char* data, std::size_t size,
                                     std::size_t step, bool& is_gzip) {
  base::GzipCheck checker;
  for (std::size_t at = 0; at < size; at += step) {
    checker.Update(data + at, std::min(step, size - at));
  }
  is_gzip = checker.IsGzip();
  return checker.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte chooses the piece size, the rest is the file.
  const std::size_t step = data[0] % 17 + 1;
  const char* file = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;

  bool whole_gzip = false;
  bool piece_gzip = false;
  auto whole =
      check(file, length, std::max<std::size_t>(length, 1), whole_gzip);
  auto pieces = check(file, length, step, piece_gzip);

  require(whole_gzip == piece_gzip);
  require(whole_gzip == (length >= 2 && data[1] == 0x1f && data[2] == 0x8b));
  require(whole.has_value() == pieces.has_value());
  if (whole) {
    require(whole_gzip);
    require(whole->offset == pieces->offset);
    require(whole->problem == pieces->problem);
    require(whole->offset >= 0 &&
            whole->offset <= static_cast<std::int64_t>(length));
  }
  return 0;
}
