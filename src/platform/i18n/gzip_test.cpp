/*
 * Compresses text with zlib and feeds it to `Gunzip`, expecting either the same text back or one
 * exact error message. The round trips cover empty, short and large input and two members in a
 * row. The failure cases damage or cut a good stream at chosen offsets, so each one breaks a known
 * part of the format.
 */
#include "platform/i18n/gzip.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace i18n {
namespace {

// Compresses `text` into one gzip member at `level`.
std::string gzip(const std::string& text, int level = Z_BEST_COMPRESSION) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  // With room for the worst case, a single `deflate` call can reach the stream's end.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(Gzip, RestoresWhatWasCompressed) {
  std::string large;
  // This makes 348,890 bytes, far more than deflate's 32 KiB window.
  for (int i = 0; i < 20000; ++i) {
    large += "line " + std::to_string(i) + " 再见\n";
  }
  for (const std::string& text :
       {std::string(), std::string("Bye..."), large}) {
    const auto out = Gunzip(gzip(text));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(*out, text);
  }
}

TEST(Gzip, JoinsConsecutiveMembers) {
  const auto out = Gunzip(gzip("first, ") + gzip("second"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "first, second");
}

TEST(Gzip, NamesTheCauseOfABrokenStream) {
  const std::string good = gzip("[{\"id\": \"Bye...\"}]");
  std::string bad_magic = good;
  bad_magic[1] = 'x';
  std::string bad_crc = good;
  // The last eight bytes are the CRC-32 and then the length, both low byte first, so this flips a
  // checksum bit and the next edit a length bit.
  bad_crc[bad_crc.size() - 8] ^= 0x01;
  std::string bad_length = good;
  bad_length[bad_length.size() - 1] ^= 0x01;
  // A stored block whose type bits are turned into the reserved type.
  std::string bad_block = gzip("stored", 0);
  // The header takes ten bytes, so index 10 holds the first block's type bits.
  bad_block[10] = static_cast<char>(0xff);
  struct Case {
    const char* name;
    std::string data;
    const char* want;
  };
  const Case cases[] = {
      {"empty", "", "EOF"},
      {"not gzip", "plain text, not compressed", "gzip: invalid header"},
      {"bad magic", bad_magic, "gzip: invalid header"},
      {"header cut", good.substr(0, 5), "unexpected EOF"},
      {"body cut", good.substr(0, good.size() - 12), "unexpected EOF"},
      {"trailer cut", good.substr(0, good.size() - 3), "unexpected EOF"},
      {"bad checksum", bad_crc, "gzip: invalid checksum"},
      {"bad length", bad_length, "gzip: invalid checksum"},
      {"bad block", bad_block, "flate: corrupt input"},
      {"trailing garbage", good + "garbage after the member",
       "gzip: invalid header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = Gunzip(c.data);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), c.want);
  }
}

}  // namespace
}  // namespace i18n
