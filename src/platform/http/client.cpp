/*
 * Carries a request out over a Transfer and follows redirects that stay on the same origin. `Do`
 * loops over roundTrip, which checks the URL, builds the head, starts the transfer and fills the
 * response from the parsed head; followUp then decides whether there is another request to send.
 * The transfer moves into the response's Body, so the rest of the reply is read through it later.
 * An exchange set for testing is asked before any of this.
 */
#include "platform/http/client.hpp"

#include <curl/curl.h>

#include <optional>
#include <utility>

#include "platform/base/ascii.hpp"
#include "platform/base/format.hpp"
#include "platform/base/gzip.hpp"
#include "platform/http/curl_api.hpp"
#include "platform/http/transfer.hpp"
#include "platform/http/url.hpp"
#include "platform/http/wire.hpp"

namespace http {
namespace {

constexpr int kMaxRedirects = 10;

// A function-local static is built at first use, so it is ready even when called during the start
// of the program.
Exchange& testExchange() {
  static Exchange exchange;
  return exchange;
}

// `Get "https://host/path": message`, naming the operation the way the
// traces' readers know it.
base::Error operationError(const Request& request, std::string_view message) {
  // Only the first letter keeps its case, so "DELETE" reads "Delete"; an empty method is reported
  // as "Get".
  std::string op = request.method.empty() ? "GET" : request.method;
  for (std::size_t i = 1; i < op.size(); ++i) {
    op[i] = base::AsciiLower(op[i]);
  }
  return base::Error(op + " " + base::Quote(request.url) + ": " +
                     std::string(message));
}

// Statuses that carry no body, whatever the headers say.
bool bodyless(const Request& request, int status) {
  return request.method == "HEAD" || status == 204 || status == 304 ||
         (status >= 100 && status < 200);
}

base::Result<Response> roundTrip(const Request& request) {
  auto target = ResolveTarget(request.url);
  if (!target) {
    return base::Fail(operationError(request, target.error().message()));
  }
  auto head = BuildRequestHead(request, *target);
  if (!head) {
    return base::Fail(operationError(request, head.error().message()));
  }
  // Told after the URL and headers have passed their checks and before the transfer starts, so a
  // refused URL reports nothing while a failed connection still does.
  if (request.trace && request.trace->get_conn) {
    request.trace->get_conn(target->host_port);
  }
  // Read now because the head is moved into the transfer below.
  bool asked_gzip = head->asked_gzip;
  auto transfer =
      std::make_unique<Transfer>(request, *target, std::move(*head));
  if (base::Error error = transfer->Start()) {
    return base::Fail(operationError(request, error.message()));
  }
  Response response;
  // Refers into the transfer, so the headers are taken out before the transfer is handed to the
  // Body.
  HeadParser& parsed = transfer->head();
  response.status_code = parsed.status_code();
  response.reason = parsed.reason();
  response.proto = parsed.proto();
  response.headers = std::move(parsed.headers());
  response.content_length = ParseContentLength(response.headers);
  response.body = std::make_unique<Body>(std::move(transfer));
  // Only gzip that the client asked for itself is undone. A reply without a body has no gzip
  // stream to open, so it keeps its headers as sent. The decoded length is not known in advance,
  // hence -1.
  if (asked_gzip && response.content_length != 0 &&
      !bodyless(request, response.status_code) &&
      base::EqualFold(GetHeader(response.headers, "Content-Encoding"),
                      "gzip")) {
    DelHeader(response.headers, "Content-Encoding");
    DelHeader(response.headers, "Content-Length");
    response.content_length = -1;
    response.body =
        std::make_unique<base::GzipReader>(std::move(response.body));
  }
  return response;
}

// The absolute URL of `location` seen from `base`, if it parses.
std::optional<std::string> resolveLocation(const std::string& base,
                                           const std::string& location) {
  const auto& curl = Curl();
  if (!curl) {
    return std::nullopt;
  }
  CURLU* url = curl->url();
  if (url == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> result;
  char* text = nullptr;
  if (curl->url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl->url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
      curl->url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    result = text;
  }
  // `result` has its own copy of the text by now.
  curl->free(text);
  curl->url_cleanup(url);
  return result;
}

// The request to send next when `response` redirects `request` within the
// same origin; none when the reply is the answer.
std::optional<Request> followUp(const Request& request,
                                const Response& response) {
  int status = response.status_code;
  if (status != 301 && status != 302 && status != 303 && status != 307 &&
      status != 308) {
    return std::nullopt;
  }
  std::string location = GetHeader(response.headers, "Location");
  auto here = ResolveTarget(request.url);
  if (location.empty() || !here) {
    return std::nullopt;
  }
  auto next_url = resolveLocation(here->transport_url, location);
  if (!next_url) {
    return std::nullopt;
  }
  auto there = ResolveTarget(*next_url);
  if (!there || there->scheme != here->scheme ||
      !base::EqualFold(there->host_port, here->host_port)) {
    return std::nullopt;
  }
  // The copy keeps method, headers and body, which is what 307 and 308 send again.
  Request next = request;
  next.url = *next_url;
  if (status == 301 || status == 302 || status == 303) {
    // As browsers do: the follow-up fetches the new place without a body.
    if (next.method != "GET" && next.method != "HEAD") {
      next.method = "GET";
    }
    next.body.reset();
  }
  return next;
}

}  // namespace

Body::Body(std::unique_ptr<Transfer> transfer)
    : transfer_(std::move(transfer)) {}

// Defined here because the header only declares Transfer, and the unique_ptr needs the full type
// to delete it.
Body::~Body() = default;

base::Result<std::size_t> Body::Read(char* buffer, std::size_t size) {
  return transfer_->Read(buffer, size);
}

base::Result<Response> Do(const Request& request) {
  if (testExchange()) {
    return testExchange()(request);
  }
  std::optional<Request> redirected;
  const Request* current = &request;
  for (int hops = 0;; ++hops) {
    auto response = roundTrip(*current);
    if (!response) {
      return response;
    }
    auto next = followUp(*current, *response);
    if (!next) {
      return response;
    }
    // `hops` is the number of redirects already followed, so up to 11 requests go out. The error
    // names the URL that would have been next.
    if (hops == kMaxRedirects) {
      return base::Fail(operationError(*next, "stopped after 10 redirects"));
    }
    // `next` is a full copy, so the request `current` points to may be overwritten.
    redirected = std::move(next);
    current = &*redirected;
  }
}

void SetExchangeForTesting(Exchange exchange) {
  testExchange() = std::move(exchange);
}

}  // namespace http
