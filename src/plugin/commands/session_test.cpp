#include <gtest/gtest.h>

#include "platform/base/reader.hpp"
#include "plugin/commands/command_test_support.hpp"
#include "plugin/commands/commands.hpp"

namespace plugin {
namespace {

using http::testing::Received;
using http::testing::TestServer;
using testing::CommandTest;

using SessionDeleteCommand = CommandTest;

cli::Command sessionDelete() {
  return {
      .name = "delete", .args_usage = "<session id>", .action = SessionDelete};
}

// What arrived before a broken connection is shown; a body past the limit
// is not, since drawing it would cost many times the limit in memory.
TEST_F(SessionDeleteCommand, ShowsAPartialAnswerButNoneOverTheLimit) {
  // Gzip members of 1 MiB each, one more than the limit holds: little
  // crosses the wire and little is compressed.
  const std::string member = http::testing::Gzip(std::string(1 << 20, 'x'));
  std::string huge;
  for (std::size_t i = 0; i <= base::kMaxHeldBytes >> 20; ++i) {
    huge += member;
  }
  TestServer cut([](const Received&) {
    return testing::CutReply("HTTP/1.1 200 OK", "gone");
  });
  TestServer over([&huge](const Received&) {
    return "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
           std::to_string(huge.size()) + "\r\n\r\n" + huge;
  });

  testing::Outcome got = Run(cut, sessionDelete(), {"s1"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out,
            "+---------+-------+\n"
            "|  NAME   | VALUE |\n"
            "+---------+-------+\n"
            "| Message | gone  |\n"
            "+---------+-------+\n");
  EXPECT_FALSE(got.err.empty());

  got = Run(over, sessionDelete(), {"s1"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "body exceeds the limit of 67108864 bytes\n");
}

}  // namespace
}  // namespace plugin
