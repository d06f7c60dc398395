/*
 * Writes HTTP/1.1 requests and replies as text. BuildRequestHead checks the method and the
 * caller's headers, then passes the lines after Host to a HeadWriter, which fills the readable
 * text and the transport's header list side by side. WireRequest resolves the URL, builds that
 * head, fires the trace hooks in the order of an exchange and appends the body. WireResponse
 * starts from WireResponseHead and adds the body, chunked when the headers say so.
 */
#include "platform/http/wire.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/base/ascii.hpp"
#include "platform/base/format.hpp"

namespace http {
namespace {

// Headers the client writes itself, from the request's other fields.
bool ownedByClient(std::string_view name) {
  // Compares case-sensitively, so names must be in the spelling SetHeader stores, such as
  // "Sessionid" for "SESSIONID".
  return name == "Host" || name == "User-Agent" || name == "Content-Length" ||
         name == "Transfer-Encoding" || name == "Trailer";
}

class HeadWriter {
 public:
  explicit HeadWriter(RequestHead& head) : head_(head) {}

  // An empty value still goes out as "Name:"; the transport spells that
  // "Name;" because "Name:" alone would remove the header.
  void Add(std::string_view name, std::string_view value) {
    std::string line(name);
    if (value.empty()) {
      head_.text += line + ":\r\n";
      head_.transport_headers.push_back(line + ";");
      return;
    }
    line += ": ";
    line += value;
    head_.text += line + "\r\n";
    head_.transport_headers.push_back(std::move(line));
  }

  // Keeps the transport from adding `name` on its own.
  void Suppress(std::string_view name) {
    // Goes into the transport's list only, as the text shows just what is sent.
    head_.transport_headers.push_back(std::string(name) + ":");
  }

 private:
  RequestHead& head_;
};

}  // namespace

base::Result<RequestHead> BuildRequestHead(const Request& request,
                                           const Target& target) {
  if (!ValidMethod(request.method)) {
    return base::Fail("invalid method " + base::Quote(request.method));
  }
  // Covers headers that are dropped later, such as Host. A CR LF inside a value would otherwise
  // start a new header line.
  for (const auto& [name, value] : request.headers) {
    if (!ValidHeaderName(name)) {
      return base::Fail("invalid header field name " + base::Quote(name));
    }
    if (!ValidHeaderValue(value)) {
      return base::Fail("invalid header field value for " + base::Quote(name));
    }
  }
  RequestHead head;
  head.text = request.method + " " + target.request_uri + " HTTP/1.1\r\n" +
              "Host: " + target.host_header + "\r\n";
  HeadWriter writer(head);

  // HasHeader tells unset from empty: unset gives the default, while an empty or blank value
  // leaves the line out of the head.
  std::string user_agent = HasHeader(request.headers, "User-Agent")
                               ? GetHeader(request.headers, "User-Agent")
                               : std::string(kUserAgent);
  if (!base::TrimBlanks(user_agent).empty()) {
    writer.Add("User-Agent", base::TrimBlanks(user_agent));
  }
  std::size_t length = request.body ? request.body->size() : 0;
  // Servers expect a length on these methods even without a body.
  if (length > 0 || request.method == "POST" || request.method == "PUT" ||
      request.method == "PATCH") {
    writer.Add("Content-Length", std::to_string(length));
  }
  // Sorts a copy, as the request is const; the stable sort keeps repeated names in the caller's
  // order.
  Headers sorted = request.headers;
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [name, value] : sorted) {
    if (!ownedByClient(name)) {
      writer.Add(name, base::TrimBlanks(value));
    }
  }
  // A range counts bytes of the encoded form, so a slice from the middle could not be decoded on
  // its own, and a HEAD reply has no body to decode.
  head.asked_gzip = GetHeader(request.headers, "Accept-Encoding").empty() &&
                    GetHeader(request.headers, "Range").empty() &&
                    request.method != "HEAD";
  if (head.asked_gzip) {
    writer.Add("Accept-Encoding", "gzip");
  }
  head.text += "\r\n";
  for (std::string_view name : {"Accept", "Expect", "Content-Type"}) {
    if (!HasHeader(request.headers, name)) {
      writer.Suppress(name);
    }
  }
  return head;
}

base::Result<std::string> WireRequest(const Request& request) {
  auto target = ResolveTarget(request.url);
  if (!target) {
    return base::Fail(target.error());
  }
  auto head = BuildRequestHead(request, *target);
  if (!head) {
    return base::Fail(head.error());
  }
  if (const Trace* trace = request.trace.get()) {
    // The dry run's connection is this call's own, never pooled.
    ConnInfo dry_run;
    // The local's address gives a non-zero identity that is meaningful only during this call.
    dry_run.identity = reinterpret_cast<std::uintptr_t>(&dry_run);
    if (trace->get_conn) {
      trace->get_conn(target->host_port);
    }
    if (trace->got_conn) {
      trace->got_conn(dry_run);
    }
    if (trace->wrote_headers) {
      trace->wrote_headers();
    }
    if (trace->wrote_request) {
      // A default Error has an empty message and stands for success.
      trace->wrote_request(base::Error());
    }
    if (trace->got_first_response_byte) {
      trace->got_first_response_byte();
    }
  }
  std::string text = std::move(head->text);
  if (request.body) {
    text += *request.body;
  }
  return text;
}

std::string WireResponseHead(const Response& response) {
  std::string text = response.proto.empty() ? "HTTP/1.1" : response.proto;
  text += " " + std::to_string(response.status_code);
  if (!response.reason.empty()) {
    text += " " + response.reason;
  }
  text += "\r\n";
  for (const auto& [name, value] : response.headers) {
    text += name + ": " + value + "\r\n";
  }
  return text + "\r\n";
}

std::string WireResponse(const Response& response, std::string_view body) {
  std::string text = WireResponseHead(response);
  std::string coding = GetHeader(response.headers, "Transfer-Encoding");
  // The whole trimmed value must be "chunked", in any letter case; otherwise the body follows
  // unframed.
  if (!base::EqualFold(base::TrimBlanks(coding), "chunked")) {
    text += body;
    return text;
  }
  // A chunk of size zero marks the end, so an empty body must write none here.
  if (!body.empty()) {
    // Room for 16 hex digits, CR LF and the terminator; a body of 26 bytes gives "1a".
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    text += size;
    text += body;
    text += "\r\n";
  }
  return text + "0\r\n\r\n";
}

}  // namespace http
