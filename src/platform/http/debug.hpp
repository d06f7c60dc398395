#pragma once
// Debug output of HTTP exchanges for the service clients built on this one:
// a line for each moment of an exchange, the wire form of each request with
// its credential masked, and of each reply. Every line is one write to one
// process-wide sink (stderr unless a test points it elsewhere), stamped with
// the local time of day. The clients differ in wording only, which a
// `DebugStyle` states.

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/http/message.hpp"
#include "platform/http/trace.hpp"

namespace http {

// Shown in request dumps in place of the masked header's value.
inline constexpr std::string_view kRedacted = "[PRIVATE DATA HIDDEN]";

// The header whose value never appears in a dump.
inline constexpr std::string_view kMaskedHeader = "X-Auth-Token";

struct DebugStyle {
  // Applied to every format before use (a translate function); null uses
  // the formats as they are.
  std::string (*translate)(std::string_view format) = nullptr;
  // After each dump's start line, an "err = %v" line with the dump's error
  // (<nil> for none), then the dump text (empty when it failed). Without,
  // a failed dump shows its error in place of the text.
  bool error_lines = false;
  // For a reply whose Content-Encoding is exactly "gzip": true dumps its
  // head (status line, headers, blank line) between the start and end
  // lines; false writes only a line saying that the dump is skipped. Either
  // way the body is left unread.
  bool gzip_head = false;
};

// Trace hooks that write "[stamp] GetConn: host:port", "[stamp] GotConn:
// {...}", "[stamp] WroteHeader", "[stamp] WroteRequest: {<nil>}" and "[stamp]
// GotFirstResponseByte" lines.
std::shared_ptr<const Trace> DebugTrace(const DebugStyle& style);

// Writes the wire form of `request`, body included, between a start and an
// end line, with the value of `kMaskedHeader` replaced by `kRedacted`. The
// request's trace hooks see the dry run that produces the text.
void DumpRequest(const Request& request, const DebugStyle& style);

// Writes the wire form of `response` between a start and an end line. The
// body is read into memory for it and handed back with the same bytes, and
// the same read error after them, so the caller reads what it would have
// read without the dump.
void DumpResponse(Response& response, const DebugStyle& style);

// Writes `line` to the sink in one write; on a sink marked as a terminal
// its control characters are shown as escapes (see base::OutsideText).
void WriteDebugLine(const std::string& line);

// The sink clock's time of day, as `TraceTimestamp` writes it.
std::string DebugStamp();

// "15:04:05.123456789" in local time, trailing zeros of the fraction (and a
// bare point) left out.
std::string TraceTimestamp(std::chrono::system_clock::time_point when);

// Test seams: where debug lines go (null restores stderr) and the clock
// their stamps read (empty restores the system clock).
void SetTraceOutput(std::ostream* stream);
void SetTraceClock(std::function<std::chrono::system_clock::time_point()> now);

}  // namespace http
