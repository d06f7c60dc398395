/*
 * Checks the RPC client and the core-command sequence against scripted host bytes, without a
 * socket. Apart from the failing-write test, each test gives an in-memory stream all the host's
 * answers up front, makes calls through a client and compares replies, error texts and, in several
 * tests, the bytes sent. The answers come from stored vectors or from a small builder that encodes
 * them in the order of its calls. As the script is fixed beforehand, its sequence numbers must fit
 * the client's, which start at 0 for each new client.
 */
#include "platform/cfplugin/rpc.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cfplugin/test_support.hpp"

namespace cfplugin {
namespace {

// Go's struct{}: the body of an error answer.
struct Empty {};

}  // namespace

namespace gob {
// Lets the encoder write Empty: the empty tuple describes a struct without fields, so an error
// body carries no values.
template <>
struct StructInfo<Empty> {
  static constexpr std::string_view kName = "";
  static constexpr std::string_view kGoName = "struct {}";
  static constexpr auto kFields = std::make_tuple();
};
}  // namespace gob

namespace {

using testing::ClientBytes;
using testing::FromJson;
using testing::json;
using testing::MemoryStream;
using testing::ServerBytes;
using testing::SplitCalls;
using testing::ToJson;
using testing::Vector;
using testing::Vectors;

// The host's side of one connection, written with our own encoder.
class HostAnswers {
 public:
  // Appends a response header with an empty error text and then the reply, the order in which the
  // client reads them. Returning the object lets one expression script several answers.
  template <typename T>
  HostAnswers& Reply(const std::string& method, uint64_t seq, const T& reply) {
    encoder_.Encode(ResponseHeader{method, seq, ""}, bytes_);
    encoder_.Encode(reply, bytes_);
    return *this;
  }
  // The empty body must follow the header, because the client skips a body after a header with an
  // error before it returns the text.
  HostAnswers& Error(const std::string& method, uint64_t seq,
                     const std::string& text) {
    encoder_.Encode(ResponseHeader{method, seq, text}, bytes_);
    encoder_.Encode(Empty{}, bytes_);
    return *this;
  }
  // Bypasses the encoder, for bytes that are not a well-formed answer.
  HostAnswers& Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  // One encoder serves the whole script, since gob sends a type's definition once per stream,
  // ahead of the first value of that type. A fresh encoder per answer would define the header type
  // again in mid-stream.
  gob::Encoder encoder_;
  std::string bytes_;
};

struct Outcome {
  std::string error;  // Empty on success.
  // Null after a failed call, so a vector that expects an error must hold a null reply for the
  // comparison to pass.
  json reply;
};

// Fixes the reply type at compile time, as Call decodes by the static type of its reply. On
// failure the reply variable is dropped and just the error text is kept.
template <typename Reply, typename Arg>
Outcome CallAs(RpcClient& client, const std::string& method, const Arg& arg) {
  Reply reply{};
  auto called = client.Call(method, arg, reply);
  if (!called) {
    return {called.error().message(), nullptr};
  }
  return {"", ToJson(reply)};
}

// Turns the reply type named in the vector into a template argument. A name other than the four
// tested ones falls through to Space, so a vector with a further reply type needs its own branch
// here.
template <typename Arg>
Outcome CallWith(RpcClient& client, const json& call, const Arg& arg) {
  const std::string method = call["service_method"];
  const std::string type = call["reply_go_type"];
  if (type == "*bool") {
    return CallAs<bool>(client, method, arg);
  }
  if (type == "*string") {
    return CallAs<std::string>(client, method, arg);
  }
  if (type == "*[]string") {
    return CallAs<std::vector<std::string>>(client, method, arg);
  }
  if (type == "*plugin_models.Organization") {
    return CallAs<Organization>(client, method, arg);
  }
  return CallAs<Space>(client, method, arg);
}

// Picks the argument type and leaves the reply type to CallWith, so two short chains cover each
// pairing. An argument type other than the three tested ones is read as PluginMetadata.
Outcome CallFromJson(RpcClient& client, const json& call) {
  const std::string type = call["arg_go_type"];
  if (type == "string") {
    return CallWith(client, call, FromJson<std::string>(call["arg"]));
  }
  if (type == "bool") {
    return CallWith(client, call, FromJson<bool>(call["arg"]));
  }
  if (type == "[]string") {
    return CallWith(client, call,
                    FromJson<std::vector<std::string>>(call["arg"]));
  }
  return CallWith(client, call, FromJson<PluginMetadata>(call["arg"]));
}

TEST(RpcClient, ReplaysEveryVector) {
  for (const json& vector : Vectors()) {
    const std::string name = vector["name"];
    // These two declare the metadata differently from us; the codec tests
    // cover them.
    if (name == "SetPluginMetadata-without-library-version" ||
        name == "SetPluginMetadata-type-mismatch") {
      continue;
    }
    SCOPED_TRACE(name);
    MemoryStream stream(ServerBytes(vector));
    // One client makes all calls of a vector, so the sequence number and the encoder's state carry
    // over from call to call, as the expected bytes require.
    RpcClient client(stream);
    for (const json& call : vector["go_values"]["calls"]) {
      Outcome outcome = CallFromJson(client, call);
      EXPECT_EQ(outcome.error, call["error"].is_null()
                                   ? ""
                                   : call["error"].get<std::string>());
      EXPECT_EQ(outcome.reply, call["reply"]);
    }
    // Compared once after the last call, because the vector's client bytes span all its requests.
    EXPECT_EQ(stream.written(), ClientBytes(vector));
  }
}

TEST(RpcClient, ReturnsTheHostsErrorVerbatim) {
  MemoryStream stream(ServerBytes(Vector("SetPluginMetadata-type-mismatch")));
  RpcClient client(stream);
  // Starts as true so that a stray write of false would show in the last check.
  bool accepted = true;
  auto called =
      client.Call("CliRpcCmd.SetPluginMetadata", PluginMetadata{}, accepted);
  ASSERT_FALSE(called);
  EXPECT_EQ(called.error().message(),
            "gob: wrong type (int) for received field VersionType.Major");
  EXPECT_TRUE(accepted);  // An error answer carries no value.
}

TEST(RpcClient, FailsForGoodOnceTheHostHangsUp) {
  // With no bytes to read, the first header read meets the end of the stream. The client reports
  // this as an unexpected end and refuses the next call before it encodes anything.
  MemoryStream stream("");
  RpcClient client(stream);
  bool reply = false;
  auto first = client.Call("CliRpcCmd.HasSpace", std::string(), reply);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message(), "unexpected EOF");
  const std::size_t written = stream.written().size();
  auto second = client.Call("CliRpcCmd.HasSpace", std::string(), reply);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "connection is shut down");
  EXPECT_EQ(stream.written().size(), written);  // Nothing more was sent.
}

TEST(RpcClient, ReportsRepliesItCannotRead) {
  // A complete answer, header and body, which the first three cases cut short at different points.
  const std::string header_only =
      HostAnswers().Reply("CliRpcCmd.HasSpace", 0, true).bytes();
  // One length byte of 3 plus the three bytes it counts. Dropping all 4 leaves just the header;
  // dropping 1 leaves a body that stops short.
  const std::size_t body_size = 4;  // 03 02 00 01
  struct Case {
    const char* what;
    std::string answers;
    const char* error;
  };
  // A failure in the header comes back as it is, except that "EOF" becomes "unexpected EOF"; a
  // failure in the body gets "reading body " in front and keeps a plain "EOF". In the raw header,
  // gob writes the type id 6 doubled, as 12 or 0x0c, and the explicit length 4 keeps the zero
  // bytes at which a C string would end.
  const Case cases[] = {
      {"hung up inside the header", header_only.substr(0, 10),
       "unexpected EOF"},
      {"hung up after the header",
       header_only.substr(0, header_only.size() - body_size),
       "reading body EOF"},
      {"hung up inside the body", header_only.substr(0, header_only.size() - 1),
       "reading body unexpected EOF"},
      {"reply of another kind",
       HostAnswers().Reply("CliRpcCmd.HasSpace", 0, std::string("yes")).bytes(),
       "reading body gob: remote type id 6 does not match local type bool"},
      {"header of another kind",
       HostAnswers().Raw(std::string("\x03\x0c\x00\x00", 4)).bytes(),
       "gob: remote type id 6 does not match local type rpc.Response"},
      {"garbage", "\x05\x01\x02\x03\x04\x05",
       "gob: definition of reserved type id 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh stream and client, since it leaves its client shut down.
    MemoryStream stream(c.answers);
    RpcClient client(stream);
    bool reply = false;
    auto first = client.Call("CliRpcCmd.HasSpace", std::string(), reply);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().message(), c.error);
    auto second = client.Call("CliRpcCmd.HasSpace", std::string(), reply);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "connection is shut down");
  }
}

TEST(RpcClient, DiscardsAnswersNobodyWaitsFor) {
  // The only call has number 0, so answers 7 and 8 match nothing. The client compares the number
  // before it looks at the error text, so "stray error" is skipped with its body and does not fail
  // the call.
  MemoryStream stream(
      HostAnswers()
          .Reply("CliRpcCmd.ApiEndpoint", 7, std::string("stray"))
          .Error("CliRpcCmd.ApiEndpoint", 8, "stray error")
          .Reply("CliRpcCmd.ApiEndpoint", 0,
                 std::string("https://api.example.com"))
          .bytes());
  RpcClient client(stream);
  std::string reply;
  ASSERT_TRUE(client.Call("CliRpcCmd.ApiEndpoint", std::string(), reply));
  EXPECT_EQ(reply, "https://api.example.com");
}

TEST(RpcClient, AnErrorBodyItCannotReadEndsTheConnection) {
  HostAnswers answers;
  answers.Error("CliRpcCmd.AccessToken", 0, "not logged in");
  std::string bytes = answers.bytes();
  bytes.pop_back();  // Cut the body's last byte.
  MemoryStream stream(bytes);
  RpcClient client(stream);
  std::string token;
  auto first = client.Call("CliRpcCmd.AccessToken", std::string(), token);
  ASSERT_FALSE(first);
  // The host's text is returned even though skipping the body failed; the broken stream shows only
  // in the next call, which is refused.
  EXPECT_EQ(first.error().message(), "not logged in");
  auto second = client.Call("CliRpcCmd.AccessToken", std::string(), token);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "connection is shut down");
}

TEST(RpcClient, AWriteThatFailsFailsTheCall) {
  class Broken final : public Stream {
   public:
    // Counts the reads and reports the end of the stream. A count of 0 shows that a call whose
    // write failed does not go on to wait for an answer.
    base::Result<std::size_t> Read(char*, std::size_t) override {
      ++reads;
      return std::size_t{0};
    }
    base::Result<void> Write(std::string_view) override {
      return base::Fail("write tcp: broken pipe");
    }
    int reads = 0;
  };
  Broken stream;
  RpcClient client(stream);
  bool reply = false;
  auto first = client.Call("CliRpcCmd.HasSpace", std::string(), reply);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message(), "write tcp: broken pipe");
  EXPECT_EQ(stream.reads, 0);
  auto second = client.Call("CliRpcCmd.HasSpace", std::string(), reply);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "connection is shut down");
}

// Checks which failure wins when several occur: the first call's error, then the second's, then a
// false success flag, then the third call's. The built scripts number their answers 0, 1 and 2
// because the later calls are made even after a host error.
TEST(RunCoreCommand, GivesWhatTheHostsLibraryGives) {
  const std::string disable = "CliRpcCmd.DisableTerminalOutput";
  const std::string call = "CliRpcCmd.CallCoreCommand";
  const std::string output = "CliRpcCmd.GetOutputAndReset";
  // A valid third answer for cases that fail earlier; its content never reaches the caller.
  const std::vector<std::string> lines{""};
  struct Case {
    const char* what;
    std::string answers;
    std::vector<std::string> args;
    bool silently;
    std::string error;  // Empty when the lines come back.
    std::vector<std::string> lines;
    std::string requests;  // Empty when not checked.
  };
  // The shared success flag explains several cases. When the command fails, the first answer has
  // set the flag to true and the failed second call leaves it so, hence the third request carries
  // true. With a first answer of false, the second call's error is still the one reported, as it
  // is checked before the flag. When the host hangs up at once, only the first request goes out,
  // because the client refuses the other two.
  const Case cases[] = {
      {"host refuses the first word",
       ServerBytes(Vector("core-command-login")),
       {"cf", "login"},
       false,
       "Error executing cli core command",
       {},
       ClientBytes(Vector("core-command-login"))},
      {"command fails: the third call reports true",
       ServerBytes(Vector("core-command-error")),
       {"target", "-o", "nosuch"},
       false,
       "Organization 'nosuch' not found.",
       {},
       ClientBytes(Vector("core-command-error"))},
      {"output comes back",
       ServerBytes(Vector("core-command-with-output")),
       {"target"},
       true,
       "",
       {"API endpoint:   https://api.example.com", "API version:    3.140.0",
        "user:           user@example.com", "org:            velor-org",
        "space:          dev"},
       ClientBytes(Vector("core-command-with-output"))},
      {"first call fails",
       HostAnswers()
           .Error(disable, 0, "no terminal")
           .Reply(call, 1, true)
           .Reply(output, 2, lines)
           .bytes(),
       {"target"},
       false,
       "no terminal",
       {},
       ""},
      {"first and second fail",
       HostAnswers()
           .Error(disable, 0, "no terminal")
           .Error(call, 1, "no command")
           .Reply(output, 2, lines)
           .bytes(),
       {"target"},
       false,
       "no terminal",
       {},
       ""},
      {"third call fails",
       HostAnswers()
           .Reply(disable, 0, true)
           .Reply(call, 1, true)
           .Error(output, 2, "no output")
           .bytes(),
       {"target"},
       false,
       "something completely unexpected happened",
       {},
       ""},
      {"first answer false, second fails",
       HostAnswers()
           .Reply(disable, 0, false)
           .Error(call, 1, "no command")
           .Reply(output, 2, lines)
           .bytes(),
       {"target"},
       false,
       "no command",
       {},
       ""},
      {"host hangs up at once",
       "",
       {"target"},
       false,
       "unexpected EOF",
       {},
       SplitCalls(ClientBytes(Vector("core-command-login")))[0]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream stream(c.answers);
    auto result = RunCoreCommand(stream, c.args, c.silently);
    if (c.error.empty()) {
      // Must stop the test on failure, as the next line dereferences the result.
      ASSERT_TRUE(result) << result.error().message();
      EXPECT_EQ(*result, c.lines);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message(), c.error);
    }
    if (!c.requests.empty()) {
      EXPECT_EQ(stream.written(), c.requests);
    }
  }
}

}  // namespace
}  // namespace cfplugin
