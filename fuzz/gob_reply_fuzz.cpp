// Feeds arbitrary bytes to the host-reply side of the remote-call client, as
// if the host had sent them on one connection: response headers, replies of
// every type the plug-in asks for, error bodies and type definitions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/reader.hpp"
#include "platform/cfplugin/gob.hpp"
#include "platform/cfplugin/rpc.hpp"
#include "platform/cfplugin/wire.hpp"

namespace {

// The host's bytes in, the client's requests thrown away.
class FuzzStream final : public cfplugin::Stream {
 public:
  explicit FuzzStream(std::string input) : input_(std::move(input)) {}
  base::Result<std::size_t> Read(char* buffer, std::size_t size) override {
    return input_.Read(buffer, size);
  }
  base::Result<void> Write(std::string_view) override { return {}; }

 private:
  base::StringReader input_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // The client, making each kind of call in turn until the stream fails.
  {
    FuzzStream stream(bytes);
    cfplugin::RpcClient client(stream);
    bool flag = false;
    std::string text;
    std::vector<std::string> lines;
    cfplugin::Organization org;
    cfplugin::Space space;
    (void)client.Call("CliRpcCmd.HasSpace", std::string(), flag);
    (void)client.Call("CliRpcCmd.AccessToken", std::string(), text);
    (void)client.Call("CliRpcCmd.GetOutputAndReset", true, lines);
    (void)client.Call("CliRpcCmd.GetCurrentOrg", std::string(), org);
    (void)client.Call("CliRpcCmd.GetCurrentSpace", std::string(), space);
  }

  // The core-command sequence and its result rules.
  {
    FuzzStream stream(bytes);
    (void)cfplugin::RunCoreCommand(stream, {"target"}, true);
  }

  // The decoder on its own, skipping whatever values arrive.
  {
    base::StringReader reader(bytes);
    cfplugin::gob::Decoder decoder(reader);
    while (decoder.Skip()) {
    }
  }
  return 0;
}
