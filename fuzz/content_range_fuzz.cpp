// The "Content-Range" header of a download reply is untrusted text: read
// its total length and its first byte offset, and check what the readers
// promise about the numbers they return.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plugin/commands/content_range.hpp"

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  const bool has_slash = header.find('/') != std::string_view::npos;

  auto total = plugin::ContentRangeTotal(header);
  if (total) {
    require(total->has_value() == has_slash);
  } else {
    require(has_slash && !total.error().message().empty());
  }

  if (auto start = plugin::ContentRangeStart(header)) {
    require(*start >= 0 && has_slash && header.starts_with("bytes "));
    // The digits before the dash, leading blanks and zeros aside, are the
    // number itself.
    std::string_view range = header.substr(6, header.find('/') - 6);
    range.remove_prefix(range.find_first_not_of(' '));
    range = range.substr(0, range.find('-'));
    range.remove_prefix(std::min(range.find_first_not_of('0'), range.size()));
    require((range.empty() ? "0" : std::string(range)) ==
            std::to_string(*start));
  }
  return 0;
}
