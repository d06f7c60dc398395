#pragma once
// Gzip data made on the spot for the tests of what reads or checks it.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace base::testing {

// Compresses `text` into one gzip member at `level`, with `name` in its
// header when given, so readers meet the optional header fields too.
inline std::string Gzip(const std::string& text,
                        int level = Z_DEFAULT_COMPRESSION,
                        const char* name = nullptr) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  gz_header header{};
  if (name != nullptr) {
    header.name = reinterpret_cast<Bytef*>(const_cast<char*>(name));
    deflateSetHeader(&stream, &header);
  }
  std::string out(deflateBound(&stream, text.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Log-like text that compresses but not to nothing.
inline std::string LogText(int lines, unsigned seed) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    seed = seed * 1103515245 + 12345;
    text += "2017-06-14T10:" + std::to_string(seed % 60) + " app[" +
            std::to_string(seed >> 20 & 7) + "] request " +
            std::to_string(seed) + " done\n";
  }
  return text;
}

}  // namespace base::testing
