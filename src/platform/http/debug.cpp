#include "platform/http/debug.hpp"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>

#include "platform/base/format.hpp"
#include "platform/base/reader.hpp"
#include "platform/base/terminal_stream.hpp"
#include "platform/http/header.hpp"
#include "platform/http/wire.hpp"

namespace http {
namespace {

using Clock = std::chrono::system_clock;

struct Sink {
  std::mutex mutex;
  std::ostream* stream = nullptr;          // Guarded by mutex.
  std::function<Clock::time_point()> now;  // Guarded by mutex.
};

Sink& sink() {
  static auto* instance = new Sink();
  return *instance;
}

std::string word(const DebugStyle& style, std::string_view format) {
  return style.translate != nullptr ? style.translate(format)
                                    : std::string(format);
}

// Writes the stamped line `format` ("[%v] ..."), worded for `style`.
void stampedLine(const DebugStyle& style, std::string_view format) {
  WriteDebugLine(base::Format(word(style, format), DebugStamp()));
}

// The dump text, or what went wrong, worded for `style`.
void dumpText(const DebugStyle& style, const base::Result<std::string>& text) {
  const base::Error failed = text ? base::Error() : text.error();
  if (style.error_lines) {
    WriteDebugLine(base::Format(word(style, "err = %v\n"), failed));
    WriteDebugLine(
        base::Format(word(style, "%s\n"), text ? *text : std::string()));
  } else if (text) {
    WriteDebugLine(base::Format(word(style, "%s\n"), *text));
  } else {
    WriteDebugLine(base::Format(word(style, "%v\n"), failed));
  }
}

// Hands out bytes already read, then either the error that stopped the
// reading or the rest of the original body, so a dumped body reads exactly
// as the original would have.
class ReplayReader final : public base::Reader {
 public:
  ReplayReader(std::string data, base::Error tail,
               std::unique_ptr<base::Reader> rest)
      : data_(std::move(data)),
        tail_(std::move(tail)),
        rest_(std::move(rest)) {}
  base::Result<std::size_t> Read(char* buffer, std::size_t size) override {
    if (offset_ == data_.size()) {
      if (tail_) {
        return base::Fail(tail_);
      }
      if (rest_) {
        return rest_->Read(buffer, size);
      }
    }
    std::size_t n = std::min(size, data_.size() - offset_);
    std::memcpy(buffer, data_.data() + offset_, n);
    offset_ += n;
    return n;
  }

 private:
  std::string data_;
  base::Error tail_;
  std::unique_ptr<base::Reader> rest_;
  std::size_t offset_ = 0;
};

// Reads the body of `response` into memory, up to the limit on what is held
// whole, and puts back a reader over the same bytes and failure. Returns the
// wire form, or the read error, or the limit's error.
base::Result<std::string> bufferedWire(Response& response) {
  std::string body;
  base::Error failed;
  bool whole = true;
  if (response.body) {
    auto ended = base::ReadUpTo(*response.body, body, base::kMaxHeldBytes);
    if (!ended) {
      failed = ended.error();
    } else {
      whole = *ended;
    }
  }
  base::Result<std::string> text =
      failed  ? base::Result<std::string>(base::Fail(failed))
      : whole ? base::Result<std::string>(WireResponse(response, body))
              : base::Result<std::string>(
                    base::Fail(base::TooLarge(base::kMaxHeldBytes)));
  // A body too large to dump is not too large for a download: the caller
  // still reads it all, the held part first.
  std::unique_ptr<base::Reader> rest;
  if (!whole) {
    rest = std::move(response.body);
  }
  response.body = std::make_unique<ReplayReader>(
      std::move(body), std::move(failed), std::move(rest));
  return text;
}

}  // namespace

std::shared_ptr<const Trace> DebugTrace(const DebugStyle& style) {
  auto trace = std::make_shared<Trace>();
  trace->get_conn = [style](const std::string& host_port) {
    WriteDebugLine(base::Format(word(style, "[%v] GetConn: %s\n"), DebugStamp(),
                                host_port));
  };
  trace->got_conn = [style](const ConnInfo& info) {
    WriteDebugLine(base::Format(word(style, "[%v] GotConn: %v\n"), DebugStamp(),
                                FormatConnInfo(info)));
  };
  trace->wrote_headers = [style] { stampedLine(style, "[%v] WroteHeader\n"); };
  trace->wrote_request = [style](const base::Error& error) {
    std::string result = "{" + (error ? error.message() : "<nil>") + "}";
    WriteDebugLine(base::Format(word(style, "[%v] WroteRequest: %v\n"),
                                DebugStamp(), result));
  };
  trace->got_first_response_byte = [style] {
    stampedLine(style, "[%v] GotFirstResponseByte\n");
  };
  return trace;
}

void DumpRequest(const Request& request, const DebugStyle& style) {
  stampedLine(style, "[%v] Starting DumpRequest\n");
  Request masked = request;
  if (HasHeader(masked.headers, kMaskedHeader)) {
    SetHeader(masked.headers, kMaskedHeader, std::string(kRedacted));
  }
  dumpText(style, WireRequest(masked));
  stampedLine(style, "[%v] Ending DumpRequest\n");
}

void DumpResponse(Response& response, const DebugStyle& style) {
  const bool gzip = GetHeader(response.headers, "Content-Encoding") == "gzip";
  if (gzip && !style.gzip_head) {
    stampedLine(style, "[%v] Skip dump response data of gzip encoding.\n");
    return;
  }
  stampedLine(style, "[%v] Starting DumpResponse\n");
  dumpText(style, gzip ? base::Result<std::string>(WireResponseHead(response))
                       : bufferedWire(response));
  stampedLine(style, "[%v] Ending DumpResponse\n");
}

void WriteDebugLine(const std::string& line) {
  Sink& s = sink();
  std::lock_guard<std::mutex> guard(s.mutex);
  std::ostream& out = s.stream != nullptr ? *s.stream : std::cerr;
  // Dumps and trace lines carry the service's and the host's bytes.
  out << base::OutsideText{line};
  out.flush();
}

std::string DebugStamp() {
  Sink& s = sink();
  std::function<Clock::time_point()> now;
  {
    std::lock_guard<std::mutex> guard(s.mutex);
    now = s.now;
  }
  return TraceTimestamp(now ? now() : Clock::now());
}

std::string TraceTimestamp(Clock::time_point when) {
  auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(when - seconds)
          .count();
  time_t whole = Clock::to_time_t(Clock::time_point(seconds));
  tm local{};
  localtime_r(&whole, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour,
                local.tm_min, local.tm_sec);
  std::string result = text;
  if (nanos != 0) {
    std::snprintf(text, sizeof text, ".%09lld", static_cast<long long>(nanos));
    std::string fraction = text;
    fraction.erase(fraction.find_last_not_of('0') + 1);
    result += fraction;
  }
  return result;
}

void SetTraceOutput(std::ostream* stream) {
  std::lock_guard<std::mutex> guard(sink().mutex);
  sink().stream = stream;
}

void SetTraceClock(std::function<Clock::time_point()> now) {
  std::lock_guard<std::mutex> guard(sink().mutex);
  sink().now = std::move(now);
}

}  // namespace http
