#pragma once
// The process-wide HTTPS client. `Do` returns as soon as a reply's status
// line and headers are in; the body is then pulled through `Body` in chunks
// of at most one network read, so a download of any size copies through a
// fixed buffer. Connections are pooled for the life of the process. TLS
// peers are always verified, against the system's trust store or the one
// named by SSL_CERT_FILE / SSL_CERT_DIR; proxies come from the usual
// environment variables. Nothing is written to the terminal.

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/base/reader.hpp"
#include "platform/base/result.hpp"
#include "platform/http/message.hpp"

namespace http {

class Transfer;

// A reply body as it arrives. Read blocks until bytes, the end or an error
// are there. Destroying it before the end drops the connection.
class Body final : public base::Reader {
 public:
  explicit Body(std::unique_ptr<Transfer> transfer);
  ~Body() override;
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;

  [[nodiscard]] base::Result<std::size_t> Read(char* buffer,
                                               std::size_t size) override;

 private:
  std::unique_ptr<Transfer> transfer_;
};

// Sends `request` over HTTP/1.1 and returns the reply once its head is in,
// whatever the status. Without an Accept-Encoding of the caller's the client
// asks for gzip and hands back the decoded body, without Content-Encoding
// and Content-Length; with one, bytes and headers are handed over as sent.
// Redirects are followed (at most 10) only while they stay on the same
// scheme, host and port, so the request's credentials never reach another
// server; any other redirect comes back as the reply. The request's trace
// hooks are told about each exchange. Failures (URL, connection, TLS, a
// malformed reply) come back as errors of the form
// `Get "https://host/path": what went wrong`.
[[nodiscard]] base::Result<Response> Do(const Request& request);

// Test seam for single-threaded harnesses: while `exchange` is set, `Do`
// returns what it answers for each request, without redirects and without
// loading the HTTP library, so no byte reaches the network. Empty restores
// the network.
using Exchange = std::function<base::Result<Response>(const Request&)>;
void SetExchangeForTesting(Exchange exchange);

}  // namespace http
