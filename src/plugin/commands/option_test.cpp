#include <gtest/gtest.h>

#include "plugin/commands/command_test_support.hpp"
#include "plugin/commands/commands.hpp"
#include "plugin/commands/filter.hpp"

namespace plugin {
namespace {

using http::testing::Received;
using http::testing::TestServer;
using testing::CommandTest;
using testing::CutReply;

using OptionCommand = CommandTest;

// After a change the user must learn that its answer never arrived whole;
// a reply that merely does not decode stays unshown.
TEST_F(OptionCommand, ReplyCutShortIsToldOnOneLine) {
  TestServer server([](const Received&) {
    return CutReply("HTTP/1.1 200 OK", R"({"LogStatus":[{"SpaceId":)");
  });
  const testing::Outcome got =
      Run(server,
          {.name = "option", .flags = optionFlags(), .action = LoggingOption},
          {"-r", "7"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  ASSERT_FALSE(got.err.empty());
  EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << got.err;
}

}  // namespace
}  // namespace plugin
