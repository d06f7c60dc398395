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

// Reads `reader` to its end.
[[nodiscard]] Result<std::string> ReadAll(Reader& reader);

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
