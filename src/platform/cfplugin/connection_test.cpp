/*
 * Runs Connection against a scripted host on a real port and compares both the results and the
 * bytes sent with recorded exchanges. A vector holds the bytes of each side and the values a Go
 * client got from them; ReplayOf turns it into a script for FakeHost. Outcome brings every result
 * type into one form that can be compared and printed. Further tests cut replies short, dial ports
 * that cannot work and pass an empty command. Where a FakeHost is used, Finish is called before
 * problems is read.
 */
#include "platform/cfplugin/connection.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/cfplugin/test_support.hpp"

namespace cfplugin {
namespace {

using testing::ClientBytes;
using testing::ClosedPort;
using testing::FakeConnection;
using testing::FakeHost;
using testing::FromJson;
using testing::json;
using testing::ReplayOf;
using testing::ServerBytes;
using testing::ToJson;
using testing::Vector;

// Holds any call's result as an error text and JSON, so methods with different reply types fit
// into one table. A failed call has a null reply, and equality compares both parts.
struct Outcome {
  std::string error;  // Empty on success.
  json reply;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// GoogleTest finds this operator through the namespace of Outcome and uses it to print both sides
// of a mismatch.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << "error \"" << outcome.error << "\", reply "
             << outcome.reply.dump();
}

template <typename T>
Outcome OutcomeOf(const base::Result<T>& result) {
  if (!result) {
    return {result.error().message(), nullptr};
  }
  return {"", ToJson(*result)};
}

// What the vector's only call gave the Go client.
Outcome Recorded(const json& vector) {
  const json& call = vector["go_values"]["calls"][0];
  // The recording marks success with a null error; the reply is ignored when an error is present.
  if (!call["error"].is_null()) {
    return {call["error"], nullptr};
  }
  return {"", call["reply"]};
}

// Rebuilds the argument from the recording itself, so the request can be expected to match the
// recorded bytes exactly.
PluginMetadata MetadataOf(const json& vector) {
  return FromJson<PluginMetadata>(vector["go_values"]["calls"][0]["arg"]);
}

// Each row replays one vector, makes one call and checks three things: the outcome, the host's
// list of problems and the exact bytes the host received.
TEST(Connection, MakesEachCallAsTheVectorsShow) {
  using Call = std::function<Outcome(Connection&)>;
  struct Case {
    const char* vector;
    Call call;
    Outcome want;  // Empty: as the vector's only call recorded.
  };
  const json& metadata = Vector("SetPluginMetadata");
  const json& alias_options = Vector("SetPluginMetadata-alias-options");
  const Case cases[] = {
      {"SetPluginMetadata",
       [&](Connection& c) {
         return OutcomeOf(c.SetPluginMetadata(MetadataOf(metadata)));
       },
       {}},
      {"SetPluginMetadata-alias-options",
       [&](Connection& c) {
         return OutcomeOf(c.SetPluginMetadata(MetadataOf(alias_options)));
       },
       {}},
      {"IsMinCliVersion",
       [](Connection& c) { return OutcomeOf(c.IsMinCliVersion("6.7.0")); },
       {}},
      {"HasSpace", [](Connection& c) { return OutcomeOf(c.HasSpace()); }, {}},
      {"ApiEndpoint",
       [](Connection& c) { return OutcomeOf(c.ApiEndpoint()); },
       {}},
      {"HasAPIEndpoint",
       [](Connection& c) { return OutcomeOf(c.HasAPIEndpoint()); },
       {}},
      {"AccessToken",
       [](Connection& c) { return OutcomeOf(c.AccessToken()); },
       {}},
      {"AccessToken-error",
       [](Connection& c) { return OutcomeOf(c.AccessToken()); },
       {}},
      {"GetCurrentOrg",
       [](Connection& c) { return OutcomeOf(c.GetCurrentOrg()); },
       {}},
      {"GetCurrentOrg-all-fields",
       [](Connection& c) { return OutcomeOf(c.GetCurrentOrg()); },
       {}},
      {"GetCurrentSpace",
       [](Connection& c) { return OutcomeOf(c.GetCurrentSpace()); },
       {}},
      {"core-command-login",
       [](Connection& c) {
         return OutcomeOf(c.CliCommand({"cf", "login"}, false));
       },
       {"Error executing cli core command", nullptr}},
      {"core-command-error",
       [](Connection& c) {
         return OutcomeOf(c.CliCommand({"target", "-o", "nosuch"}, false));
       },
       {"Organization 'nosuch' not found.", nullptr}},
      {"core-command-with-output",
       [](Connection& c) { return OutcomeOf(c.CliCommand({"target"}, true)); },
       {"",
        {"API endpoint:   https://api.example.com", "API version:    3.140.0",
         "user:           user@example.com", "org:            velor-org",
         "space:          dev"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vector);
    const json& vector = Vector(c.vector);
    FakeHost host({ReplayOf(vector)});
    Connection connection(host.port());
    const Outcome got = c.call(connection);
    // A row with {} has an empty error and a null reply, which selects the recorded outcome. The
    // login row has an error text and the output row a reply, so both keep their own. A row cannot
    // ask for success with a null reply this way.
    const Outcome want = c.want.error.empty() && c.want.reply.is_null()
                             ? Recorded(vector)
                             : c.want;
    EXPECT_EQ(got, want);
    const auto& received = host.Finish();
    EXPECT_EQ(host.problems(), std::vector<std::string>{});
    // Stops the test here if the count is wrong, because the next line reads the first element.
    ASSERT_EQ(received.size(), 1u);
    // Comparing bytes also pins type definitions, field order and message lengths, which equal
    // decoded values would not show.
    EXPECT_EQ(received[0], ClientBytes(vector));
  }
}

// The place of the cut decides the error: an end between messages reads as EOF, one inside a
// message as unexpected EOF, and failures after the header gain the prefix "reading body". A host
// that sends nothing at all still gives "unexpected EOF".
TEST(Connection, HostHangingUpMidReplyFailsTheCall) {
  const std::string has_space = ServerBytes(Vector("HasSpace"));
  const std::string org = ServerBytes(Vector("GetCurrentOrg"));
  // The reply message: length 3, type id 1 written as 02, the zero before a value that is not a
  // struct, and 01 for true. Dropping all four bytes ends the stream between messages; dropping
  // one leaves the message unfinished.
  const std::size_t has_space_body = 4;  // 03 02 00 01
  struct Case {
    const char* what;
    const char* vector;
    std::string answer;
    std::string error;
  };
  const Case cases[] = {
      {"before a byte", "HasSpace", "", "unexpected EOF"},
      {"inside the header's definition", "HasSpace", has_space.substr(0, 20),
       "unexpected EOF"},
      {"after the header", "HasSpace",
       has_space.substr(0, has_space.size() - has_space_body),
       "reading body EOF"},
      {"inside the reply", "HasSpace",
       has_space.substr(0, has_space.size() - 1),
       "reading body unexpected EOF"},
      {"inside the record's definitions", "GetCurrentOrg",
       org.substr(0, org.size() - 100), "reading body unexpected EOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeConnection script;
    // The request is expected in full; only the answer is cut.
    script.exchanges.push_back({ClientBytes(Vector(c.vector)), c.answer});
    // Calls have no time limit, so the host must close the connection for the cut to be noticed.
    script.hang_up = true;
    FakeHost host({script});
    Connection connection(host.port());
    // Any vector name other than HasSpace calls GetCurrentOrg, so a row for another method needs a
    // change here.
    Outcome got = std::string(c.vector) == "HasSpace"
                      ? OutcomeOf(connection.HasSpace())
                      : OutcomeOf(connection.GetCurrentOrg());
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(got, (Outcome{c.error, nullptr}));
    host.Finish();
    EXPECT_EQ(host.problems(), std::vector<std::string>{});
  }
}

TEST(Connection, DialErrorsReadAsGosDialer) {
  const ClosedPort closed_port;
  // With an empty port the first row would test the unknown-port case instead of a refused
  // connection.
  ASSERT_FALSE(closed_port.port().empty());
  const std::string& closed = closed_port.port();
  struct Case {
    std::string port;
    std::string error;
  };
  // Text that is not a plain number, "-1" included, reads as an unknown service name with the tcp/
  // prefix. Numbers above 65535 are invalid ports, and the last row does not even fit in 64 bits,
  // so parsing must not wrap round to a usable port.
  const Case cases[] = {
      {closed,
       "dial tcp 127.0.0.1:" + closed + ": connect: connection refused"},
      {"abc", "dial tcp: address tcp/abc: unknown port"},
      {"", "dial tcp: address tcp/: unknown port"},
      {"-1", "dial tcp: address tcp/-1: unknown port"},
      {"70000", "dial tcp: address 70000: invalid port"},
      {"99999999999999999999999",
       "dial tcp: address 99999999999999999999999: "
       "invalid port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    Connection connection(c.port);
    EXPECT_EQ(OutcomeOf(connection.HasSpace()), (Outcome{c.error, nullptr}));
  }
}

// The same refused dial that HasSpace reports in detail comes back from CliCommand as one fixed
// message.
TEST(Connection, CoreCommandWithoutAHostFailsPlainly) {
  const ClosedPort closed;
  ASSERT_FALSE(closed.port().empty());
  Connection connection(closed.port());
  EXPECT_EQ(OutcomeOf(connection.CliCommand({"target"}, false)),
            (Outcome{"Error executing cli core command", nullptr}));
}

TEST(Connection, NeverSendsAnEmptyCoreCommand) {
  // The script has no connections, so the refusal has to come from Connection itself.
  FakeHost host({});
  Connection connection(host.port());
  EXPECT_EQ(OutcomeOf(connection.CliCommand({}, true)),
            (Outcome{"no core command to run", nullptr}));
  host.Finish();
  EXPECT_EQ(host.problems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace cfplugin
