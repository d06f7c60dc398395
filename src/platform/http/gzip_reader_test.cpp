/*
 * Runs compressed data through the reader with chosen source steps and buffer sizes, so that
 * member boundaries, refills and errors fall at different points of its loop. A helper drains the
 * reader to its end or first error, and the tests compare the text or check the failure.
 */
#include "platform/http/gzip_reader.hpp"

#include <gtest/gtest.h>

#include "platform/http/test_server.hpp"

namespace http {
namespace {

// Hands out its bytes at most `step` at a time, as a network would.
class TrickleReader final : public base::Reader {
 public:
  TrickleReader(std::string data, std::size_t step)
      : data_(std::move(data)), step_(step) {}
  base::Result<std::size_t> Read(char* buffer, std::size_t size) override {
    // Once the data is used up this comes to 0, which the reader takes as the end of the source.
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

base::Result<std::string> gunzip(std::string compressed, std::size_t step,
                                 std::size_t read_size) {
  GzipReader reader(
      std::make_unique<TrickleReader>(std::move(compressed), step));
  std::string out;
  std::vector<char> buffer(read_size);
  for (;;) {
    auto n = reader.Read(buffer.data(), buffer.size());
    if (!n) {
      return base::Fail(n.error());
    }
    if (*n == 0) {
      return out;
    }
    EXPECT_LE(*n, read_size);
    out.append(buffer.data(), *n);
  }
}

// Numbered lines make a lost, repeated or swapped piece show up in the comparison; the last line
// is cut to reach the exact size.
std::string pattern(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) {
    text += "line " + std::to_string(i) + " of the log\n";
  }
  text.resize(size);
  return text;
}

// A gzip header takes at least 10 bytes, so with steps of 7 the first read has to refill before
// any output can appear.
TEST(GzipReader, DecodesThroughSmallBuffers) {
  std::string plain = pattern(300 * 1024);
  auto out = gunzip(testing::Gzip(plain), 7, 100);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, plain);
}

// Both members fit in one step of 4096, so the second starts in input left over from the first.
TEST(GzipReader, ReadsConcatenatedMembers) {
  auto out =
      gunzip(testing::Gzip("first ") + testing::Gzip("second"), 4096, 4096);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "first second");
}

TEST(GzipReader, EmptySourceIsEmpty) {
  auto out = gunzip("", 1, 10);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "");
}

TEST(GzipReader, DamagedStreamsFail) {
  std::string whole = testing::Gzip(pattern(1000));
  std::string cut = whole.substr(0, whole.size() / 2);
  std::string bad_checksum = whole;
  // A member ends with a 4-byte checksum and a 4-byte length, so the sixth byte from the end lies
  // in the checksum.
  bad_checksum[bad_checksum.size() - 6] ^= 0x55;
  struct Case {
    const char* name;
    std::string data;
  };
  const Case cases[] = {
      {"cut off", cut},
      {"checksum", bad_checksum},
      {"not gzip", "plain text, not compressed"},
      {"trailing garbage", whole + "xyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = gunzip(c.data, 64, 64);
    ASSERT_FALSE(out);
    // `rfind` from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(out.error().message().rfind("gzip: ", 0), 0u)
        << out.error().message();
  }
}

// The second read must return the stored error, not an end of stream.
TEST(GzipReader, ErrorIsSticky) {
  GzipReader reader(std::make_unique<TrickleReader>("nope", 4));
  char buffer[16];
  EXPECT_FALSE(reader.Read(buffer, sizeof buffer));
  EXPECT_FALSE(reader.Read(buffer, sizeof buffer));
}

}  // namespace
}  // namespace http
