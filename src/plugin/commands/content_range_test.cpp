/*
 * Runs the Content-Range readers and the length message over tables of header texts, one table per
 * function. Many rows differ from a well-formed header in a single detail, so a failing row, named
 * by its trace, points at the rule that broke. The rows near the 64-bit limits guard against
 * overflow in parsing and in the length sum.
 */
#include "plugin/commands/content_range.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace plugin {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Three outcomes are kept apart: a number, no slash at all (success holding none), and a slash
// followed by something that is no number (an error).
TEST(ContentRangeTotal, TakesTheNumberAfterTheFirstSlash) {
  struct Case {
    const char* header;
    bool fails;
    std::optional<std::int64_t> want;
  };
  // The part before the slash is never checked, so "x/..." and "/-5" succeed. The largest and
  // smallest 64-bit values pass, and one more than the largest fails.
  const Case cases[] = {
      {"bytes 500-999/1000", false, 1000},
      {"bytes 0-0/0", false, 0},
      {"/-5", false, -5},
      {"bytes 0-9/+12", false, 12},
      {"bytes 0-9/100/7", false, 100},
      {"bytes 0-9/9223372036854775807", false, kMax},
      {"x/-9223372036854775808", false, kMin},
      {"", false, std::nullopt},
      {"bytes 0-9", false, std::nullopt},
      {"bytes 0-9/9223372036854775808", true, std::nullopt},
      {"bytes 0-9/*", true, std::nullopt},
      {"bytes 0-9/", true, std::nullopt},
      {"bytes 0-9/ 100", true, std::nullopt},
      {"bytes 0-9/100 ", true, std::nullopt},
      {"bytes 0-9/1e3", true, std::nullopt},
      {"bytes 0-9/0x10", true, std::nullopt},
      {"bytes 0-9/+-1", true, std::nullopt},
      {"bytes 0-9/+", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    auto total = ContentRangeTotal(c.header);
    // Must be an ASSERT: the branches below read either the error or the value, and only the
    // matching one exists.
    ASSERT_EQ(total.has_value(), !c.fails);
    if (c.fails) {
      // The message has to quote the header as received, so that the user can see what the service
      // sent.
      EXPECT_NE(total.error().message().find(c.header), std::string::npos)
          << total.error().message();
    } else {
      // The result holds an optional, so this one comparison covers both a number and the none of
      // a header without a slash.
      EXPECT_EQ(*total, c.want);
    }
  }
}

TEST(ContentRangeStart, TakesTheFirstOffsetOfAByteRange) {
  struct Case {
    const char* header;
    std::optional<std::int64_t> want;
  };
  // Extra blanks are accepted before S only, not before the unit or after S. "bytes -999/1000" has
  // an empty S, and "bytes +5-9/10" shows that a sign is refused here although the total allows
  // one.
  const Case cases[] = {
      {"bytes 500-999/1000", 500},
      {"bytes 0-0/0", 0},
      {"bytes  42-99/100", 42},
      {"bytes 42 -99/100", std::nullopt},
      {" bytes 42-99/100", std::nullopt},
      {"bytes 9223372036854775807-9223372036854775807/*", kMax},
      {"bytes 9223372036854775808-9/10", std::nullopt},
      {"bytes */1000", std::nullopt},
      {"bytes -5-9/10", std::nullopt},
      {"bytes +5-9/10", std::nullopt},
      {"bytes 500/1000", std::nullopt},
      {"bytes -999/1000", std::nullopt},
      {"500-999/1000", std::nullopt},
      {"bytes500-999/1000", std::nullopt},
      {"items 500-999/1000", std::nullopt},
      {"bytes 500-999", std::nullopt},
      {"bytes abc-999/1000", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(ContentRangeStart(c.header), c.want);
  }
}

TEST(ContentRangeLength, CountsTheBytesOfAByteRange) {
  struct Case {
    const char* header;
    std::optional<std::int64_t> want;
  };
  // The limits work out as follows: 0 to max-1 and 1 to max both hold exactly max bytes and still
  // fit, while 0 to max would hold one more and gives none. "10-9" ends before it starts, and "0-"
  // has no E, so neither has a length.
  const Case cases[] = {
      {"bytes 500-999/1000", 500},
      {"bytes 0-0/1", 1},
      {"bytes  0-4194303/4194304", 4194304},
      {"bytes 0-9223372036854775806/*", kMax},
      {"bytes 1-9223372036854775807/*", kMax},
      {"bytes 0-9223372036854775807/*", std::nullopt},
      {"bytes 10-9/100", std::nullopt},
      {"bytes 0-/100", std::nullopt},
      {"bytes 0- 9/100", std::nullopt},
      {"bytes 0-+9/100", std::nullopt},
      {"bytes 0-9x/100", std::nullopt},
      {"bytes */1000", std::nullopt},
      {"bytes 0-9", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(ContentRangeLength(c.header), c.want);
  }
}

// Compares whole messages, so any change of wording in ReplyLengthMismatch must be repeated here.
TEST(ReplyLengthMismatch, SaysHowManyOfHowManyArrived) {
  struct Case {
    const char* header;
    const char* encoding;
    std::int64_t received;
    std::optional<std::string> want;
  };
  // The first four rows expect silence: two counts match, with an encoding making no difference,
  // and two headers announce no length. The others cover too few bytes, with and without the
  // encoding sentence, and too many: 12 received for 0-9, which announces 10.
  const Case cases[] = {
      {"bytes 0-999/1000", "", 1000, std::nullopt},
      {"bytes 500-999/1000", "gzip", 500, std::nullopt},
      {"bytes */1000", "", 10, std::nullopt},
      {"", "gzip", 10, std::nullopt},
      {"bytes 0-4194303/4194304", "", 695030,
       "Only 695030 of the 4194304 bytes announced in the reply's "
       "Content-Range arrived: the reply does not match its announced length. "
       "The bytes received are kept."},
      {"bytes 0-4194303/4194304", "gzip", 695030,
       "Only 695030 of the 4194304 bytes announced in the reply's "
       "Content-Range arrived: the reply does not match its announced length. "
       "The bytes received are kept. The reply carries Content-Encoding "
       "\"gzip\", which something on the way may have applied to it."},
      {"bytes 0-9/10", "identity", 0,
       "Only 0 of the 10 bytes announced in the reply's Content-Range "
       "arrived: the reply does not match its announced length. The bytes "
       "received are kept."},
      {"bytes 0-9/10", "br", 12,
       "12 bytes arrived where the reply's Content-Range announced 10: the "
       "reply does not match its announced length. The bytes received are "
       "kept. The reply carries Content-Encoding \"br\", which something on "
       "the way may have applied to it."},
  };
  for (const Case& c : cases) {
    // The received count joins the trace because several rows share a header.
    SCOPED_TRACE(std::string(c.header) + " " + std::to_string(c.received));
    EXPECT_EQ(ReplyLengthMismatch(c.header, c.encoding, c.received), c.want);
  }
}

}  // namespace
}  // namespace plugin
