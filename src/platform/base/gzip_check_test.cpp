/*
 * Runs `GzipCheck` over whole, damaged, cut and trailed streams and compares the kind of fault and
 * its byte offset with what the layout of gzip predicts. Most of the cases go through `check`,
 * which feeds one stream in pieces of a chosen size, so the same answer is demanded however the
 * bytes are split. The last test calls the checker directly to see when it considers the outcome
 * settled.
 */
#include "platform/base/gzip_check.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/gzip_test_support.hpp"

namespace base {
namespace {

std::string gzip(const std::string& text, const char* name = nullptr) {
  return testing::Gzip(text, Z_DEFAULT_COMPRESSION, name);
}

using testing::LogText;

std::string flipped(std::string data, std::size_t at) {
  // The mask has bits set, so the byte differs from the original whatever it was. `at` must lie
  // inside the data.
  data[at] = static_cast<char>(data[at] ^ 0x55);
  return data;
}

// Feeds `data` in pieces of `step` bytes (0: all at once).
std::optional<GzipFault> check(const std::string& data, std::size_t step,
                               bool* is_gzip = nullptr) {
  GzipCheck checker;
  if (step == 0) {
    checker.Update(data.data(), data.size());
  } else {
    for (std::size_t at = 0; at < data.size(); at += step) {
      // The last piece may be shorter: 10 bytes in steps of 3 go in as 3, 3, 3 and 1.
      checker.Update(data.data() + at, std::min(step, data.size() - at));
    }
  }
  auto fault = checker.Finish();
  if (is_gzip != nullptr) {
    *is_gzip = checker.IsGzip();
  }
  return fault;
}

// The fault that `fault` must hold; one at offset -1, which no case
// expects, when it holds none.
GzipFault expectFault(const std::optional<GzipFault>& fault) {
  if (!fault) {
    // `ADD_FAILURE` records the failure and carries on, which a function returning a value needs;
    // the fatal assertions return nothing.
    ADD_FAILURE() << "no fault found";
    return {-1, GzipProblem::kInvalid, ""};
  }
  return *fault;
}

// Steps of 1 split the magic bytes and both trailer fields across calls, so state carried between
// `Update` calls is exercised.
const std::size_t kSteps[] = {0, 1, 3, 4096};

TEST(GzipCheck, PassesWholeDataAndWhatIsNotGzip) {
  const std::string one = gzip(LogText(2000, 1));
  struct Case {
    const char* name;
    std::string data;
    bool is_gzip;
  };
  // A lone 0x1f never completes a magic pair, so no member is counted and nothing is reported as
  // truncated. The last case gives its length because a zero byte would end the literal.
  const Case cases[] = {
      {"one member", one, true},
      {"three members, one empty", one + gzip("") + gzip(LogText(10, 2)), true},
      {"named member", gzip("abc", "logs.txt"), true},
      {"nothing", "", false},
      {"plain text", LogText(3, 3), false},
      {"one magic byte", "\x1f", false},
      {"the first magic byte only", std::string("\x1f\x00\x08", 3), false},
  };
  for (const Case& c : cases) {
    for (std::size_t step : kSteps) {
      SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(step));
      bool is_gzip = false;
      EXPECT_EQ(check(c.data, step, &is_gzip), std::nullopt);
      EXPECT_EQ(is_gzip, c.is_gzip);
    }
  }
}

TEST(GzipCheck, NamesTheFirstBadByteWhateverThePieces) {
  const std::string one = gzip(LogText(2000, 1));
  const std::string two = gzip(LogText(50, 4));
  const std::int64_t n = static_cast<std::int64_t>(one.size());
  struct Case {
    const char* name;
    std::string data;
    GzipProblem problem;
    std::int64_t offset;
    const char* detail;
  };
  // The trailer is a four-byte checksum and a four-byte length, so those faults belong at n - 8
  // and n - 4 even when a later byte of the field is flipped. A bad method at byte 2 is reported
  // at 3, since zlib reads method and flags together. After a whole member, a lone 0x1f could
  // still begin another and counts as truncated, but 0x1f followed by 0x00 is trailing data from
  // n.
  const Case cases[] = {
      {"checksum", flipped(one, one.size() - 6), GzipProblem::kChecksum, n - 8,
       ""},
      {"length", flipped(one, one.size() - 1), GzipProblem::kLength, n - 4, ""},
      {"checksum of the second member", one + flipped(two, two.size() - 8),
       GzipProblem::kChecksum, n + static_cast<std::int64_t>(two.size()) - 8,
       ""},
      {"compression method", flipped(one, 2), GzipProblem::kInvalid, 3,
       "unknown compression method"},
      {"cut in the data", one.substr(0, 100), GzipProblem::kTruncated, 100, ""},
      {"cut in the trailer", one.substr(0, one.size() - 1),
       GzipProblem::kTruncated, n - 1, ""},
      {"cut in the second header", one + two.substr(0, 5),
       GzipProblem::kTruncated, n + 5, ""},
      {"cut after a magic byte", one + "\x1f", GzipProblem::kTruncated, n + 1,
       ""},
      {"a line feed after the end", one + "\n", GzipProblem::kTrailing, n, ""},
      {"zeros after the end", one + std::string(512, '\0'),
       GzipProblem::kTrailing, n, ""},
      {"half a magic after the end", one + std::string("\x1f\x00", 2),
       GzipProblem::kTrailing, n, ""},
  };
  for (const Case& c : cases) {
    for (std::size_t step : kSteps) {
      SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(step));
      GzipFault fault = expectFault(check(c.data, step));
      EXPECT_EQ(fault.problem, c.problem);
      EXPECT_EQ(fault.offset, c.offset);
      EXPECT_EQ(fault.detail, c.detail);
    }
  }
}

// A damaged byte inside the compressed data shows where the decompressor
// refuses it, at the member's checksum, or (when the damage hides the end
// of the last block) at the end of the data; never before it.
TEST(GzipCheck, FindsEveryDamagedDataByteAtOrAfterIt) {
  const std::string one = gzip(LogText(300, 5));
  const auto end = static_cast<std::int64_t>(one.size());
  // Starts after the ten-byte header, which has no name here, and stops before the eight-byte
  // trailer, trying each seventh byte between them.
  for (std::size_t at = 10; at + 8 < one.size(); at += 7) {
    SCOPED_TRACE(at);
    GzipFault whole = expectFault(check(flipped(one, at), 0));
    EXPECT_GE(whole.offset, static_cast<std::int64_t>(at));
    EXPECT_LE(whole.offset, end);
    GzipFault bytewise = expectFault(check(flipped(one, at), 1));
    EXPECT_EQ(bytewise.offset, whole.offset);
  }
}

TEST(GzipCheck, ConcludesOnceNothingCanChange) {
  GzipCheck plain;
  plain.Update("plain", 5);
  EXPECT_TRUE(plain.Concluded());

  const std::string one = gzip("abc");
  GzipCheck whole;
  whole.Update(one.data(), one.size());
  // Another member could still follow, so a complete one settles nothing. The "x" cannot begin a
  // member and does.
  EXPECT_FALSE(whole.Concluded());
  whole.Update("x", 1);
  EXPECT_TRUE(whole.Concluded());
  EXPECT_EQ(expectFault(whole.Finish()).problem, GzipProblem::kTrailing);
}

}  // namespace
}  // namespace base
