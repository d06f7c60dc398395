/*
 * Checks ParseVersion against a table: text with fewer than three dot-separated parts gives 0.0.0
 * as a whole, while a part that is no number or too large becomes 0 by itself.
 */
#include "plugin/app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plugin {
namespace {

TEST(ParseVersion, TakesFirstThreePartsOrZeros) {
  struct Case {
    const char* text;
    Version want;
  };
  const Case cases[] = {
      {"1.0.1", {1, 0, 1}},
      {"1.0", {0, 0, 0}},
      {"1.x.3", {1, 0, 3}},
      {"2.1.0.7", {2, 1, 0}},
      {"", {0, 0, 0}},
      {"6.7.0", {6, 7, 0}},
      {"1..2", {1, 0, 2}},
      {"-1.+2.3", {-1, 0, 3}},
      {"99999999999999999999.1.1", {0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseVersion(c.text), c.want);
  }
}

}  // namespace
}  // namespace plugin
