#pragma once
// Reading gzip streams (RFC 1952), for the two places they arrive: replies
// the HTTP client asked to be compressed, pulled through fixed buffers so
// memory stays flat whatever the compression ratio, and the catalogues
// carried compressed inside the program, inflated whole.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/reader.hpp"
#include "platform/base/result.hpp"

namespace base {

// Decompresses the gzip stream pulled from `source`. Each `Read` inflates
// into the caller's buffer only, so a limit on the bytes read (`ReadAll`)
// counts decoded bytes and stops a compression bomb after that many.
class GzipReader final : public Reader {
 public:
  explicit GzipReader(std::unique_ptr<Reader> source);
  ~GzipReader() override;
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // An empty source reads as empty; concatenated members are read one after
  // another; a damaged or cut-off stream is an error ("gzip: " and the
  // reason), and so is every read after it. Errors of the source are passed
  // on unchanged.
  [[nodiscard]] Result<std::size_t> Read(char* buffer,
                                         std::size_t size) override;

 private:
  struct State;
  std::unique_ptr<Reader> source_;
  std::unique_ptr<State> state_;
};

// Decompresses `data`, a gzip stream of one or more members, and checks each
// member's checksum and length. The error names the cause: "EOF" (no data),
// "unexpected EOF" (cut short), "gzip: invalid header",
// "gzip: invalid checksum" or "flate: corrupt input".
[[nodiscard]] Result<std::string> Gunzip(std::string_view data);

}  // namespace base
