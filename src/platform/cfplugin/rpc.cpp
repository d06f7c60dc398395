#include "platform/cfplugin/rpc.hpp"

namespace cfplugin {

RpcClient::RpcClient(Stream& stream) : stream_(stream), decoder_(stream) {}

base::Result<void> RpcClient::Send(const std::string& request) {
  if (auto written = stream_.Write(request); !written) {
    // Part of a request may be out; the stream is out of step for good.
    shut_down_ = true;
    return written;
  }
  return {};
}

base::Result<void> RpcClient::AwaitResponse(uint64_t seq) {
  for (;;) {
    ResponseHeader header;
    if (auto read = decoder_.Decode(header); !read) {
      shut_down_ = true;
      // The host hanging up before it answered is never a clean end.
      if (read.error().message() == "EOF") {
        return base::Fail("unexpected EOF");
      }
      return read;
    }
    if (header.Seq != seq) {
      if (auto skipped = decoder_.Skip(); !skipped) {
        shut_down_ = true;
        return base::Fail("reading error body: " + skipped.error().message());
      }
      continue;
    }
    if (!header.Error.empty()) {
      // The body of an error answer carries nothing, but it must be read to
      // keep the stream in step for the next call.
      if (auto skipped = decoder_.Skip(); !skipped) {
        shut_down_ = true;
      }
      return base::Fail(std::move(header.Error));
    }
    return {};
  }
}

base::Result<std::vector<std::string>> RunCoreCommand(
    Stream& stream, const std::vector<std::string>& args, bool silently) {
  RpcClient client(stream);
  // One reply variable for the first two calls, as the host's library has:
  // a failed second call leaves the first call's answer in it, and that is
  // what the third call reports back.
  bool success = false;
  auto disabled =
      client.Call("CliRpcCmd.DisableTerminalOutput", silently, success);
  auto called = client.Call("CliRpcCmd.CallCoreCommand", args, success);
  std::vector<std::string> output;
  auto collected = client.Call("CliRpcCmd.GetOutputAndReset", success, output);
  if (!disabled) {
    return base::Fail(disabled.error());
  }
  if (!called) {
    return base::Fail(called.error());
  }
  if (!success) {
    return base::Fail("Error executing cli core command");
  }
  if (!collected) {
    return base::Fail("something completely unexpected happened");
  }
  return output;
}

}  // namespace cfplugin
