/*
 * Runs the start sequence against a scripted host on a real local port, with a plug-in that
 * records what it is asked. Each host script lists its connections in order: an empty one for the
 * reachability check, then, where a call is expected, one with the expected request and its
 * answer. Tests compare the printed text, the exit status, the pauses and the plug-in's records.
 * Finish is called on the host before its problems are read.
 */
#include "platform/cfplugin/start.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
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
using testing::ReplayOf;
using testing::ServerBytes;
using testing::Vector;

// Records each call instead of acting on it, so a test can tell whether Start got as far as the
// metadata or the hand-over. Run returns the status given at construction, which lets a test
// follow it through Start.
class RecordingPlugin final : public Plugin {
 public:
  explicit RecordingPlugin(PluginMetadata metadata, int status = 0)
      : metadata_(std::move(metadata)), status_(status) {}
  PluginMetadata GetMetadata() override {
    ++metadata_calls;
    return metadata_;
  }
  int Run(Connection& connection,
          const std::vector<std::string>& args) override {
    runs.push_back(args);
    port = connection.port();
    return status_;
  }

  int metadata_calls = 0;
  std::vector<std::vector<std::string>> runs;
  std::string port;

 private:
  PluginMetadata metadata_;
  int status_;
};

// Taken from the stored install call, so that sending it again must give the same request bytes.
// Its minimum version is 6.7.0, which makes Start ask the host for its version unless a test
// clears it.
PluginMetadata VelorMetadata() {
  return FromJson<PluginMetadata>(
      Vector("SetPluginMetadata")["go_values"]["calls"][0]["arg"]);
}

// The same exchange with the host's final bool answer turned to false.
FakeConnection Refusing(const char* vector) {
  FakeConnection connection = ReplayOf(Vector(vector));
  std::string& answer = connection.exchanges.back().answer;
  // A bool answer ends in its value byte, so clearing the last byte turns true into false and
  // leaves the framing intact.
  answer.back() = '\0';
  return connection;
}

// Pairs the request of one vector with an answer from elsewhere, such as another vector's error.
// With an empty answer and `hang_up` set, the client sees the connection end before a reply.
FakeConnection Answering(const char* request_vector, std::string answer,
                         bool hang_up = false) {
  FakeConnection connection;
  connection.exchanges.push_back(
      {ClientBytes(Vector(request_vector)), std::move(answer)});
  connection.hang_up = hang_up;
  return connection;
}

struct StartRun {
  std::string out;
  // Start does not return -1 by itself, so this value shows a run that never finished.
  int status = -1;
  std::vector<std::chrono::milliseconds> pauses;
};

StartRun StartWith(RecordingPlugin& plugin,
                   const std::vector<std::string>& args) {
  StartRun run;
  std::ostringstream out;
  // Records the pauses instead of sleeping, which keeps the unreachable-host cases fast and lets
  // them check the length of each pause.
  run.status = Start(plugin, args, out, [&](std::chrono::milliseconds pause) {
    run.pauses.push_back(pause);
  });
  run.out = out.str();
  return run;
}

TEST(Start, WithoutArgumentsSaysItIsNotForRunningAlone) {
  RecordingPlugin plugin(VelorMetadata());
  StartRun run = StartWith(plugin, {});
  EXPECT_EQ(run.out,
            "This cf CLI plugin is not intended to be run on its own\n\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(plugin.metadata_calls, 0);
  EXPECT_TRUE(plugin.runs.empty());
}

TEST(Start, UnreachableHostIsTriedFiveTimes) {
  const ClosedPort closed_port;
  // An empty port would fail as "unknown port" and never reach the refused connection that the
  // first case is about.
  ASSERT_FALSE(closed_port.port().empty());
  const std::string& closed = closed_port.port();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // One case for each of three ways to fail in DialHost: a refused connection, a port with a
  // non-digit, and a number above 65535. The last two fail before a socket is opened, yet they are
  // retried like the first.
  const Case cases[] = {
      {{closed, "SendMetadata"},
       "dial tcp 127.0.0.1:" + closed + ": connect: connection refused\n"},
      {{"abc", "logging"}, "dial tcp: address tcp/abc: unknown port\n"},
      {{"70000"}, "dial tcp: address 70000: invalid port\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RecordingPlugin plugin(VelorMetadata());
    StartRun run = StartWith(plugin, c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, 1);
    // Five pauses for five attempts, as Start pauses after the last failure too.
    EXPECT_EQ(run.pauses, std::vector<std::chrono::milliseconds>(
                              5, std::chrono::milliseconds(200)));
    EXPECT_EQ(plugin.metadata_calls, 0);
    EXPECT_TRUE(plugin.runs.empty());
  }
}

TEST(Start, SendsTheMetadataAtInstall) {
  struct Case {
    const char* what;
    FakeConnection answer;
    std::string out;
    int status;
  };
  // A refusal and a failed call both give status 1, but only the failed call prints a text.
  const Case cases[] = {
      {"accepted", ReplayOf(Vector("SetPluginMetadata")), "", 0},
      {"refused", Refusing("SetPluginMetadata"), "", 1},
      {"failed",
       Answering("SetPluginMetadata",
                 ServerBytes(Vector("SetPluginMetadata-type-mismatch"))),
       "gob: wrong type (int) for received field VersionType.Major\n", 1},
      {"host hung up", Answering("SetPluginMetadata", "", true),
       "unexpected EOF\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first, empty connection is the reachability check; the second carries the metadata call.
    FakeHost host({FakeConnection{}, c.answer});
    RecordingPlugin plugin(VelorMetadata());
    StartRun run = StartWith(plugin, {host.port(), "SendMetadata"});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.pauses.empty());
    EXPECT_EQ(plugin.metadata_calls, 1);
    EXPECT_TRUE(plugin.runs.empty());
    const auto& received = host.Finish();
    EXPECT_EQ(host.problems(), std::vector<std::string>{});
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], "");  // The reachability check sends nothing.
    EXPECT_EQ(received[1], ClientBytes(Vector("SetPluginMetadata")));
  }
}

TEST(Start, ChecksTheHostVersionBeforeRunning) {
  struct Case {
    const char* what;
    FakeConnection answer;
    std::string out;
    int status;
    bool runs;
  };
  // The host's error text is passed on as it stands: it names NoSuchMethod because the answer
  // comes from another vector, although the request was for IsMinCliVersion.
  const Case cases[] = {
      {"recent enough", ReplayOf(Vector("IsMinCliVersion")), "", 7, true},
      {"too old", Refusing("IsMinCliVersion"),
       "Minimum CLI version 6.7.0 is required to run this plugin command\n\n",
       1, false},
      {"no such method",
       Answering("IsMinCliVersion", ServerBytes(Vector("unknown-method"))),
       "rpc: can't find method CliRpcCmd.NoSuchMethod\n", 1, false},
      {"host hung up", Answering("IsMinCliVersion", "", true),
       "unexpected EOF\n", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host({FakeConnection{}, c.answer});
    // Status 7 differs from the 0 and 1 that Start returns itself, so seeing it proves that the
    // plug-in's status is passed through.
    RecordingPlugin plugin(VelorMetadata(), 7);
    StartRun run = StartWith(plugin, {host.port(), "logging", "status", "-a"});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(plugin.metadata_calls, 1);
    if (c.runs) {
      EXPECT_EQ(
          plugin.runs,
          (std::vector<std::vector<std::string>>{{"logging", "status", "-a"}}));
      EXPECT_EQ(plugin.port, host.port());
    } else {
      EXPECT_TRUE(plugin.runs.empty());
    }
    const auto& received = host.Finish();
    EXPECT_EQ(host.problems(), std::vector<std::string>{});
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1], ClientBytes(Vector("IsMinCliVersion")));
  }
}

// Pins the rule that only the port plus "SendMetadata" means install. With the port in front,
// these lists have 2, 3 and 1 arguments, and each must reach Run without the port.
TEST(Start, PassesEveryOtherArgumentListToRun) {
  const std::vector<std::vector<std::string>> cases = {
      {"CLI-MESSAGE-UNINSTALL"},
      {"SendMetadata", "extra"},
      {},
  };
  for (const auto& args : cases) {
    FakeHost host({FakeConnection{}, ReplayOf(Vector("IsMinCliVersion"))});
    RecordingPlugin plugin(VelorMetadata());
    std::vector<std::string> all{host.port()};
    all.insert(all.end(), args.begin(), args.end());
    StartRun run = StartWith(plugin, all);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(plugin.runs, std::vector<std::vector<std::string>>{args});
    host.Finish();
    EXPECT_EQ(host.problems(), std::vector<std::string>{});
  }
}

TEST(Start, SkipsTheVersionCheckWithoutAMinimum) {
  PluginMetadata metadata = VelorMetadata();
  // Leaves 0.0.0, which Start takes as no minimum.
  metadata.MinCliVersion = {};
  FakeHost host({FakeConnection{}});
  RecordingPlugin plugin(metadata);
  StartRun run = StartWith(plugin, {host.port(), "logging"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(plugin.runs, std::vector<std::vector<std::string>>{{"logging"}});
  host.Finish();
  // A version call would show as a connection beyond the script.
  EXPECT_EQ(host.problems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace cfplugin
