#include "compat/arc4random.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

// Not a test of randomness: a fixed value, a stuck byte or a lost bit would
// each show here.
TEST(Arc4random, GivesDistinctValuesUsingEveryBit) {
  constexpr int kDraws = 256;
  std::set<std::uint32_t> seen;
  std::uint32_t ones = 0;
  std::uint32_t zeros = 0;
  for (int i = 0; i < kDraws; ++i) {
    std::uint32_t value = arc4random();
    seen.insert(value);
    ones |= value;
    zeros |= ~value;
  }
  EXPECT_GT(seen.size(), kDraws - 2);
  EXPECT_EQ(ones, 0xffffffffu);
  EXPECT_EQ(zeros, 0xffffffffu);
}

}  // namespace
