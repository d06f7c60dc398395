#include "platform/i18n/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace i18n {
namespace {

// Owns one inflate stream; zlib's state is freed on every path.
class Inflater {
 public:
  Inflater() = default;
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (ready_) {
      inflateEnd(&stream_);
    }
  }

  // Decompresses the member at the start of `data` onto `out`. Returns the
  // count of bytes of `data` that the member took.
  base::Result<std::size_t> Member(std::string_view data, std::string& out) {
    // 16 + window bits: a gzip wrapper only, no zlib or raw streams.
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) {
      return base::Fail("gzip: cannot start decompressing");
    }
    ready_ = true;
    gz_header header{};
    inflateGetHeader(&stream_, &header);

    std::size_t offset = 0;
    std::array<unsigned char, 16 * 1024> buffer;
    while (true) {
      if (stream_.avail_in == 0 && offset < data.size()) {
        const std::size_t chunk = std::min<std::size_t>(
            data.size() - offset, std::numeric_limits<uInt>::max());
        // zlib never writes through next_in.
        stream_.next_in =
            reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + offset));
        stream_.avail_in = static_cast<uInt>(chunk);
        offset += chunk;
      }
      stream_.next_out = buffer.data();
      stream_.avail_out = static_cast<uInt>(buffer.size());
      const int status = inflate(&stream_, Z_NO_FLUSH);
      out.append(reinterpret_cast<const char*>(buffer.data()),
                 buffer.size() - stream_.avail_out);
      switch (status) {
        case Z_OK:
          continue;
        case Z_STREAM_END:
          return offset - stream_.avail_in;
        case Z_BUF_ERROR:
          // No progress with all input given: the stream was cut short.
          return base::Fail("unexpected EOF");
        case Z_DATA_ERROR:
          return base::Fail(dataError(header));
        case Z_MEM_ERROR:
          return base::Fail("gzip: out of memory");
        default:
          return base::Fail("flate: corrupt input");
      }
    }
  }

 private:
  std::string dataError(const gz_header& header) const {
    if (header.done != 1) {
      return "gzip: invalid header";
    }
    if (stream_.msg != nullptr &&
        (std::strcmp(stream_.msg, "incorrect data check") == 0 ||
         std::strcmp(stream_.msg, "incorrect length check") == 0)) {
      return "gzip: invalid checksum";
    }
    return "flate: corrupt input";
  }

  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace

base::Result<std::string> Gunzip(std::string_view data) {
  if (data.empty()) {
    return base::Fail("EOF");
  }
  std::string out;
  while (!data.empty()) {
    Inflater inflater;
    auto used = inflater.Member(data, out);
    if (!used) {
      return base::Fail(used.error());
    }
    data.remove_prefix(*used);
  }
  return out;
}

}  // namespace i18n
