/*
 * Checks that results carry either a value or an error, that move-only values can be taken out,
 * and how errors read as conditions.
 */
#include "platform/base/result.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace base {
namespace {

Result<int> Half(int n) {
  if (n % 2 != 0) {
    return Fail("odd number");
  }
  return n / 2;
}

TEST(Result, CarriesValueOrError) {
  auto ok = Half(8);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 4);
  auto bad = Half(3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "odd number");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, HoldsMoveOnlyValues) {
  Result<std::unique_ptr<int>> r = std::make_unique<int>(7);
  ASSERT_TRUE(r);
  // Moving the result selects the rvalue operator*, without which the unique_ptr would have to be
  // copied.
  std::unique_ptr<int> p = *std::move(r);
  EXPECT_EQ(*p, 7);
}

TEST(Error, WrapPrefixesContext) {
  Error e("Permission denied");
  EXPECT_EQ(e.Wrap("open \"out.log\"").message(),
            "open \"out.log\": Permission denied");
  // The senses are opposite: an empty Error is false, a successful Result true.
  EXPECT_FALSE(Error());
  Result<void> done;
  EXPECT_TRUE(done);
  Result<void> failed = Fail("x");
  EXPECT_FALSE(failed);
}

}  // namespace
}  // namespace base
