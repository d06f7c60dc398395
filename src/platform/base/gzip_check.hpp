#pragma once
// Checking that stored gzip data (RFC 1952) is whole: every member's
// header, compressed data, CRC-32 and length, and nothing after the last
// member. The bytes are fed as they are written or read back, in pieces of
// any size, and checked in constant memory; nothing is kept but the
// decompressor's window, and the decompressed bytes are thrown away.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace base {

enum class GzipProblem {
  kInvalid,    // a header or the compressed data cannot be gzip
  kChecksum,   // a member's CRC-32 differs from its data's
  kLength,     // a member's stored length differs from its data's
  kTruncated,  // the data ends inside a member
  kTrailing,   // bytes that are no gzip member follow the last member
};

// Where gzip data stops being whole.
struct GzipFault {
  // Counted from 0: the byte at which the data was found wrong. For a
  // checksum or length that differs, the first byte of that trailer field;
  // for a cut-off member, the length of the data (the first byte missing);
  // for trailing bytes, the first of them; otherwise the last byte the
  // decompressor had read when it refused the data, which is where a
  // damaged byte shows at the latest.
  std::int64_t offset = 0;
  GzipProblem problem = GzipProblem::kInvalid;
  // The decompressor's words for kInvalid ("invalid block type"); empty for
  // the others.
  std::string detail;
};

// Checks one stream fed in order. Data that does not begin with the gzip
// magic bytes is not gzip and is not checked.
class GzipCheck {
 public:
  GzipCheck();
  ~GzipCheck();
  GzipCheck(const GzipCheck&) = delete;
  GzipCheck& operator=(const GzipCheck&) = delete;

  // Feeds the next `size` bytes.
  void Update(const char* data, std::size_t size);
  // True once the data began with the gzip magic bytes.
  bool IsGzip() const;
  // True once more bytes cannot change the outcome: the data is not gzip,
  // or a fault was found.
  bool Concluded() const;
  // After the last byte: the first fault, or none when the data is whole
  // gzip or no gzip at all.
  std::optional<GzipFault> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace base
