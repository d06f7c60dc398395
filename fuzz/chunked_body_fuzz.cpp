// Feeds arbitrary bytes to the chunked-body decoder of the HTTP client as
// the body of a chunked reply: once whole and once in pieces of the size the
// first byte gives, as the network may cut it anywhere. Both must agree on
// the body, the error and the end, and the body can never outgrow the bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/http/chunked.hpp"
#include "platform/http/head_parser.hpp"

namespace {

struct Outcome {
  std::string body;
  std::string error;
  bool done = false;
};

Outcome decode(std::string_view wire, std::size_t piece) {
  http::HeadParser head;
  for (const char* line :
       {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n"}) {
    if (head.Feed(line)) {
      std::abort();
    }
  }
  if (!head.chunked()) {
    std::abort();
  }
  http::ChunkedDecoder decoder;
  Outcome out;
  for (std::size_t at = 0; at < wire.size(); at += piece) {
    if (base::Error error =
            decoder.Feed(wire.substr(at, piece), out.body, head)) {
      out.error = error.message();
      break;
    }
  }
  out.done = decoder.done();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::size_t piece = data[0] % 16 + 1;
  std::string_view wire(reinterpret_cast<const char*>(data) + 1, size - 1);
  Outcome whole = decode(wire, wire.size() + 1);
  Outcome pieces = decode(wire, piece);
  if (whole.body != pieces.body || whole.error != pieces.error ||
      whole.done != pieces.done || whole.body.size() > wire.size()) {
    std::abort();
  }
  return 0;
}
