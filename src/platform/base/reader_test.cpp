/*
 * Checks the size limit of whole-body reads at its edges, and that reading stops where it should,
 * with a StringReader for finite input and an endless source for the rest.
 */
#include "platform/base/reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace base {
namespace {

// An endless source of one byte, counting what it handed out.
class Endless final : public Reader {
 public:
  // Fills every request completely and reports no end, so the limit alone can stop a reader.
  Result<std::size_t> Read(char* buffer, std::size_t size) override {
    std::memset(buffer, 'z', size);
    handed_out += size;
    return size;
  }
  std::size_t handed_out = 0;
};

TEST(ReadAll, HoldsAtMostTheLimit) {
  struct Case {
    std::size_t size;
    std::size_t limit;
    bool fits;
  };
  // Pairs sizes at the limit with sizes one above it. The 200000 cases exceed the 64 KiB buffer of
  // ReadUpTo and so need several reads.
  const Case cases[] = {
      {0, 0, true},    {1, 0, false},          {10, 10, true},
      {11, 10, false}, {200000, 200000, true}, {200001, 200000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " of " << c.limit);
    StringReader reader(std::string(c.size, 'a'));
    auto text = ReadAll(reader, c.limit);
    if (c.fits) {
      ASSERT_TRUE(text) << text.error().message();
      EXPECT_EQ(*text, std::string(c.size, 'a'));
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error().message(), "body exceeds the limit of " +
                                            std::to_string(c.limit) + " bytes");
    }
  }
}

TEST(ReadAll, StopsReadingOneByteBeyondTheLimit) {
  Endless endless;
  auto text = ReadAll(endless, 300000);
  ASSERT_FALSE(text);
  // One byte past 300000 proves the excess, and nothing further may be requested.
  EXPECT_EQ(endless.handed_out, 300001u);
}

TEST(ReadUpTo, KeepsWhatArrivedAndLeavesTheRest) {
  StringReader reader("abcdefgh");
  std::string held;
  auto ended = ReadUpTo(reader, held, 3);
  ASSERT_TRUE(ended);
  EXPECT_FALSE(*ended);
  // Limit 3 holds four bytes, the fourth being the proof of excess; the reader then continues at
  // e.
  EXPECT_EQ(held, "abcd");
  auto rest = ReadAll(reader);
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, "efgh");
}

}  // namespace
}  // namespace base
