/*
 * Tests both ways of inflating gzip: `Gunzip` on a whole string, and `GzipReader` pulling from a
 * source. `gunzipStream` joins a `TrickleReader` to a `GzipReader`, so the size of arriving pieces
 * and the size of reads can be varied independently. Round trips cover empty, short, long and
 * concatenated data. The table of broken streams runs each one through both ways, because they
 * report the same damage in different words.
 */
#include "platform/base/gzip.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/gzip_test_support.hpp"

namespace base {
namespace {

std::string gzip(const std::string& text, int level = Z_BEST_COMPRESSION) {
  return testing::Gzip(text, level);
}

// Hands out its bytes at most `step` at a time, as a network would.
class TrickleReader final : public Reader {
 public:
  TrickleReader(std::string data, std::size_t step)
      : data_(std::move(data)), step_(step) {}
  Result<std::size_t> Read(char* buffer, std::size_t size) override {
    // Gives the least of what is asked, the step and what remains, and so 0 once all is handed
    // out, which means the end. Ten bytes with a step of 4 arrive as 4, 4, 2 and then 0. A step of
    // 0 would look like an empty source.
    std::size_t n = std::min({size, step_, data_.size() - offset_});
    std::copy_n(data_.data() + offset_, n, buffer);
    offset_ += n;
    return n;
  }

 private:
  std::string data_;
  std::size_t step_;
  std::size_t offset_ = 0;
};

// Reads `compressed` through a `GzipReader`, `step` bytes arriving at a
// time, `read_size` bytes asked for at a time.
Result<std::string> gunzipStream(std::string compressed, std::size_t step,
                                 std::size_t read_size) {
  GzipReader reader(
      std::make_unique<TrickleReader>(std::move(compressed), step));
  std::string out;
  std::vector<char> buffer(read_size);
  for (;;) {
    auto n = reader.Read(buffer.data(), buffer.size());
    if (!n) {
      return Fail(n.error());
    }
    if (*n == 0) {
      return out;
    }
    // A count above the size asked for would make the append below run past the buffer.
    EXPECT_LE(*n, read_size);
    out.append(buffer.data(), *n);
  }
}

// Numbered lines keep the text from being one repeated block, so lost or reordered output shows.
// The final cut may fall inside a multi-byte character, which is harmless as the tests compare
// bytes.
std::string pattern(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) {
    text += "line " + std::to_string(i) + " of the log 再见\n";
  }
  text.resize(size);
  return text;
}

TEST(Gunzip, RestoresWhatWasCompressed) {
  // Even the empty text becomes a stream with a header and trailer, so it must not give "EOF". The
  // long one is 409,600 bytes and needs many rounds of the 16 KiB buffer in `Gunzip`.
  for (const std::string& text : {std::string(), std::string("Bye..."),
                                  pattern(std::size_t{400} << 10)}) {
    const auto out = Gunzip(gzip(text));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(*out, text);
  }
}

TEST(Gunzip, JoinsConsecutiveMembers) {
  const auto out = Gunzip(gzip("first, ") + gzip("second"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "first, second");
}

TEST(Gunzip, EmptyInputIsEof) {
  const auto out = Gunzip("");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "EOF");
}

TEST(GzipReader, DecodesThroughSmallBuffers) {
  std::string plain = pattern(std::size_t{300} << 10);
  // With 7 bytes arriving at a time, the ten-byte header spans two reads of the source, so the
  // first round yields no output and must not pass for the end.
  auto out = gunzipStream(gzip(plain), 7, 100);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, plain);
}

TEST(GzipReader, ReadsConcatenatedMembers) {
  // Both members arrive in one read of the source, so the second is decoded from input left over
  // when the first ended.
  auto out = gunzipStream(gzip("first ") + gzip("second"), 4096, 4096);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "first second");
}

TEST(GzipReader, EmptySourceIsEmpty) {
  auto out = gunzipStream("", 1, 10);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "");
}

// The limit of a whole-body read counts inflated bytes, so a small reply
// that inflates hugely is refused once the limit is passed.
TEST(GzipReader, LimitCountsDecodedBytes) {
  const std::string zeros(std::size_t{4} << 20, '\0');
  // Each member is 4 MiB of zeros that deflate shrinks to a few KiB. The compressed bytes stay
  // under the 64 KiB limit, and only a count of inflated ones can pass it.
  GzipReader reader(std::make_unique<StringReader>(gzip(zeros) + gzip(zeros)));
  const std::size_t limit = std::size_t{64} << 10;
  auto out = ReadAll(reader, limit);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), TooLarge(limit).message());
}

// Each damaged stream as both users word it: the HTTP client passes on
// zlib's reason, the catalogue loader names the cause as its callers
// expect.
TEST(Gzip, NamesTheCauseOfABrokenStream) {
  const std::string good = gzip("[{\"id\": \"Bye...\"}]");
  std::string bad_magic = good;
  bad_magic[1] = 'x';
  std::string bad_crc = good;
  // The trailer is the last eight bytes: the checksum first, then the length. This changes the
  // first byte of the checksum, while the change to the last byte below leaves the checksum right
  // and spoils the length alone.
  bad_crc[bad_crc.size() - 8] ^= 0x01;
  std::string bad_length = good;
  bad_length[bad_length.size() - 1] ^= 0x01;
  const std::string longer = gzip(pattern(1000));
  std::string longer_bad_crc = longer;
  longer_bad_crc[longer_bad_crc.size() - 6] ^= 0x55;
  // A stored block whose type bits are turned into the reserved type.
  std::string bad_block = gzip("stored", 0);
  // Level 0 stores the text uncompressed, and byte 10 is the first after the header. Setting all
  // its bits makes the block type 3, which deflate reserves.
  bad_block[10] = static_cast<char>(0xff);
  struct Case {
    const char* name;
    std::string data;
    const char* stream_error;
    const char* whole_error;
  };
  // Cutting 3 bytes leaves the data complete but the trailer short, which is still an error. A
  // wrong length has its own text when streamed, while `Gunzip` calls it a checksum fault. Bytes
  // after a good member are read as the header of another, so `Gunzip` fails as a whole although
  // the first member was sound.
  const Case cases[] = {
      {"not gzip", "plain text, not compressed", "gzip: incorrect header check",
       "gzip: invalid header"},
      {"bad magic", bad_magic, "gzip: incorrect header check",
       "gzip: invalid header"},
      {"header cut", good.substr(0, 5), "gzip: unexpected EOF",
       "unexpected EOF"},
      {"body cut", good.substr(0, good.size() - 12), "gzip: unexpected EOF",
       "unexpected EOF"},
      {"cut in half", longer.substr(0, longer.size() / 2),
       "gzip: unexpected EOF", "unexpected EOF"},
      {"trailer cut", good.substr(0, good.size() - 3), "gzip: unexpected EOF",
       "unexpected EOF"},
      {"bad checksum", bad_crc, "gzip: incorrect data check",
       "gzip: invalid checksum"},
      {"bad checksum, longer", longer_bad_crc, "gzip: incorrect data check",
       "gzip: invalid checksum"},
      {"bad length", bad_length, "gzip: incorrect length check",
       "gzip: invalid checksum"},
      {"bad block", bad_block, "gzip: invalid block type",
       "flate: corrupt input"},
      {"trailing garbage", good + "garbage after the member",
       "gzip: incorrect header check", "gzip: invalid header"},
      {"short trailing garbage", longer + "xyz", "gzip: incorrect header check",
       "gzip: invalid header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto streamed = gunzipStream(c.data, 64, 64);
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error().message(), c.stream_error);
    const auto whole = Gunzip(c.data);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().message(), c.whole_error);
  }
}

TEST(GzipReader, ErrorIsSticky) {
  GzipReader reader(std::make_unique<TrickleReader>("nope", 4));
  char buffer[16];
  EXPECT_FALSE(reader.Read(buffer, sizeof buffer));
  // The second call is answered from the stored error before the source is asked again.
  EXPECT_FALSE(reader.Read(buffer, sizeof buffer));
}

TEST(GzipReader, PassesOnErrorsOfTheSource) {
  class Failing final : public Reader {
   public:
    Result<std::size_t> Read(char*, std::size_t) override {
      return Fail("read tcp: connection reset by peer");
    }
  };
  GzipReader reader(std::make_unique<Failing>());
  char buffer[16];
  auto n = reader.Read(buffer, sizeof buffer);
  ASSERT_FALSE(n);
  // The text has no "gzip: " in front, so a network failure is not mistaken for damaged data.
  EXPECT_EQ(n.error().message(), "read tcp: connection reset by peer");
}

}  // namespace
}  // namespace base
