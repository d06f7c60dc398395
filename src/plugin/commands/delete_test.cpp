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

using DeleteCommand = CommandTest;

cli::Command deleteCommand() {
  return {.name = "delete", .flags = filterFlags(), .action = LoggingDelete};
}

// A preview that breaks off is a failed request: no announcement, no
// question, and above all no deletion, even with a yes waiting.
TEST_F(DeleteCommand, PreviewCutShortEndsBeforeTheQuestion) {
  TestServer server([](const Received& r) {
    if (r.head.starts_with("DELETE ")) {
      return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    }
    return CutReply("HTTP/1.1 200 OK", R"({"log_count":)");
  });
  const testing::Outcome got =
      Run(server, deleteCommand(), {"-s", "2017-06-01"}, "yes\n");
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  ASSERT_FALSE(got.err.empty());
  EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << got.err;
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(
      server.Requests()[0].head.starts_with("GET /v1/logging/logs/spaces "));
}

}  // namespace
}  // namespace plugin
