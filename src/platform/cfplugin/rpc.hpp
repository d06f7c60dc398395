#pragma once
// Remote calls to the host over one connection, framed as Go's net/rpc with
// its gob codec frames them: per call a request header and the argument go
// out, a response header and the reply come back. Calls are made one at a
// time, so a reply always belongs to the call that waits for it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/reader.hpp"
#include "platform/base/result.hpp"
#include "platform/cfplugin/gob.hpp"
#include "platform/cfplugin/wire.hpp"

namespace cfplugin {

// The bytes of one connection in both directions.
class Stream : public base::Reader {
 public:
  // Writes all of `bytes` or fails.
  [[nodiscard]] virtual base::Result<void> Write(std::string_view bytes) = 0;
};

// The error of a call made after the connection has failed.
inline constexpr std::string_view kConnectionShutDown =
    "connection is shut down";

class RpcClient {
 public:
  // `stream` must outlive the client.
  explicit RpcClient(Stream& stream);

  // Calls `method` ("CliRpcCmd.HasSpace") with `arg` and decodes the answer
  // into `reply`. A host error comes back as its text verbatim and leaves
  // `reply` untouched. A connection that ends before the answer gives
  // "unexpected EOF"; a reply that cannot be decoded gives "reading body "
  // and the reason. After either, every later call fails with
  // "connection is shut down".
  template <typename Arg, typename Reply>
  [[nodiscard]] base::Result<void> Call(std::string_view method, const Arg& arg,
                                        Reply& reply);

 private:
  [[nodiscard]] base::Result<void> Send(const std::string& request);
  // Reads up to the response header of call `seq`, discarding answers to
  // calls nobody waits for. A host error is returned after its body is read.
  [[nodiscard]] base::Result<void> AwaitResponse(uint64_t seq);

  Stream& stream_;
  gob::Encoder encoder_;
  gob::Decoder decoder_;
  uint64_t next_seq_ = 0;
  bool shut_down_ = false;
};

// The host's core-command sequence on `stream`: DisableTerminalOutput
// (`silently`), CallCoreCommand (`args`), GetOutputAndReset, each made
// whatever the earlier ones gave. Returns the output lines, or the first
// failure in the order the host's own library reports them.
[[nodiscard]] base::Result<std::vector<std::string>> RunCoreCommand(
    Stream& stream, const std::vector<std::string>& args, bool silently);

template <typename Arg, typename Reply>
base::Result<void> RpcClient::Call(std::string_view method, const Arg& arg,
                                   Reply& reply) {
  if (shut_down_) {
    return base::Fail(std::string(kConnectionShutDown));
  }
  const uint64_t seq = next_seq_++;
  std::string request;
  encoder_.Encode(RequestHeader{std::string(method), seq}, request);
  encoder_.Encode(arg, request);
  if (auto sent = Send(request); !sent) {
    return sent;
  }
  if (auto header = AwaitResponse(seq); !header) {
    return header;
  }
  if (auto body = decoder_.Decode(reply); !body) {
    shut_down_ = true;
    return base::Fail("reading body " + body.error().message());
  }
  return {};
}

}  // namespace cfplugin
