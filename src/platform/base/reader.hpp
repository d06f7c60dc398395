#pragma once
// A pull-style byte source. Reply bodies, embedded files and in-memory
// buffers are read through it, so consumers copy any size in constant memory.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace base {

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to `size` bytes into `buffer`. Returns the count read; 0 means
  // the end of the stream. Blocks until at least one byte, the end or an
  // error is there.
  [[nodiscard]] virtual Result<std::size_t> Read(char* buffer,
                                                 std::size_t size) = 0;
};

// Most bytes any body read whole may hold, counted after decoding. Far
// above any honest reply; a compressed reply that inflates beyond it is
// refused instead of exhausting memory.
inline constexpr std::size_t kMaxHeldBytes = std::size_t{64} << 20;

// Appends the bytes of `reader` to `out` until its end or until `out` holds
// more than `limit` bytes, reading at most `limit` + 1 bytes in all. Returns
// true at the end of the stream, false when the limit stopped the reading
// (the reader may have more). On a read error `out` keeps what arrived.
[[nodiscard]] Result<bool> ReadUpTo(Reader& reader, std::string& out,
                                    std::size_t limit);

// The error for a body larger than `limit` bytes.
Error TooLarge(std::size_t limit);

// Reads `reader` to its end; a body larger than `limit` is an error.
[[nodiscard]] Result<std::string> ReadAll(Reader& reader,
                                          std::size_t limit = kMaxHeldBytes);

// A reader over bytes it owns.
class StringReader final : public Reader {
 public:
  explicit StringReader(std::string data) : data_(std::move(data)) {}
  [[nodiscard]] Result<std::size_t> Read(char* buffer,
                                         std::size_t size) override;

 private:
  std::string data_;
  std::size_t offset_ = 0;
};

}  // namespace base
