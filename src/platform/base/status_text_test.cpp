/*
 * Checks reason phrases for known codes and the empty answer for others, including zero, a
 * negative number and gaps within the usual ranges such as 306 and 420.
 */
#include "platform/base/status_text.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(StatusText, GivesStandardPhraseOrEmpty) {
  const struct {
    int code;
    const char* want;
  } cases[] = {
      {100, "Continue"},
      {200, "OK"},
      {226, "IM Used"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {413, "Request Entity Too Large"},
      {418, "I'm a teapot"},
      {511, "Network Authentication Required"},
      {0, ""},
      {-1, ""},
      {99, ""},
      {306, ""},
      {420, ""},
      {599, ""},
      {1000, ""},
  };
  for (const auto& c : cases) {
    // Names the failing code in the test output.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(StatusText(c.code), c.want);
  }
}

}  // namespace
}  // namespace base
