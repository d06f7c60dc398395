#pragma once
// A reader that decompresses a gzip stream pulled from another reader, for
// replies the client asked to be compressed. Input and output go through
// fixed buffers, so memory stays flat whatever the compression ratio.

#include <cstddef>
#include <memory>

#include "platform/base/reader.hpp"

namespace http {

class GzipReader final : public base::Reader {
 public:
  explicit GzipReader(std::unique_ptr<base::Reader> source);
  ~GzipReader() override;
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // An empty source reads as empty; concatenated members are read one after
  // another; a damaged or cut-off stream is an error.
  [[nodiscard]] base::Result<std::size_t> Read(char* buffer,
                                               std::size_t size) override;

 private:
  struct State;
  std::unique_ptr<base::Reader> source_;
  std::unique_ptr<State> state_;
};

}  // namespace http
