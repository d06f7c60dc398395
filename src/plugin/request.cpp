/*
 * Builds requests that carry the user's credentials, sends them and, while Debugging() is on,
 * writes a trace of the exchange. SendRequest chains NewRequest and DoRequest; callers that must
 * change the request in between call those two themselves. Trace lines from the connection hooks
 * and the dumps all pass through writeLine into one mutex-guarded sink. Dumping a response
 * consumes its body, so DumpResponse installs a reader that plays the same bytes back to the
 * caller.
 */
#include "plugin/request.hpp"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>

#include "platform/base/format.hpp"
#include "platform/http/wire.hpp"
#include "plugin/i18n.hpp"
#include "plugin/target.hpp"

namespace plugin {
namespace {

using Clock = std::chrono::system_clock;

// A null stream means stderr and an empty clock function means the system clock, so tracing works
// without any setup.
struct TraceSink {
  std::mutex mutex;
  std::ostream* stream = nullptr;          // Guarded by mutex.
  std::function<Clock::time_point()> now;  // Guarded by mutex.
};

// The sink is never deleted, so a hook that runs while the program is shutting down still finds a
// live mutex.
TraceSink& sink() {
  static auto* instance = new TraceSink();
  return *instance;
}

// The clock is copied under the lock but called after its release. The mutex is not recursive, so
// a clock function that itself traced or set the clock would otherwise deadlock. Callers evaluate
// stamp() before writeLine takes the same lock, for the same reason.
std::string stamp() {
  TraceSink& s = sink();
  std::function<Clock::time_point()> now;
  {
    std::lock_guard<std::mutex> guard(s.mutex);
    now = s.now;
  }
  return TraceTimestamp(now ? now() : Clock::now());
}

// Each line is one write, so lines from the client's hooks never mix.
void writeLine(const std::string& line) {
  TraceSink& s = sink();
  std::lock_guard<std::mutex> guard(s.mutex);
  std::ostream& out = s.stream != nullptr ? *s.stream : std::cerr;
  out << line;
  out.flush();
}

// The hooks capture nothing, so they stay valid for as long as a request holds the trace.
std::shared_ptr<const http::Trace> debugTrace() {
  auto trace = std::make_shared<http::Trace>();
  trace->get_conn = [](const std::string& host_port) {
    writeLine(base::Format(T("[%v] GetConn: %s\n"), stamp(), host_port));
  };
  trace->got_conn = [](const http::ConnInfo& info) {
    writeLine(base::Format(T("[%v] GotConn: %v\n"), stamp(),
                           http::FormatConnInfo(info)));
  };
  trace->wrote_headers = [] {
    writeLine(base::Format(T("[%v] WroteHeader\n"), stamp()));
  };
  trace->wrote_request = [](const base::Error& error) {
    // A successful write shows as "{<nil>}", a failed one as its message in braces.
    std::string result = "{" + (error ? error.message() : "<nil>") + "}";
    writeLine(base::Format(T("[%v] WroteRequest: %v\n"), stamp(), result));
  };
  trace->got_first_response_byte = [] {
    writeLine(base::Format(T("[%v] GotFirstResponseByte\n"), stamp()));
  };
  return trace;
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
  // Once the held data is used up, a stored error comes first, then the rest of the body; with
  // neither, n is 0 and the call returns zero bytes. For "hello" and a size of 2, the reads give
  // 2, 2 and 1 bytes before that point. The error stays stored, so further reads fail as well.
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

}  // namespace

std::string TraceTimestamp(Clock::time_point when) {
  // Rounding down, not towards zero, keeps the nanoseconds non-negative before the epoch too:
  // -0.25 s becomes second -1 plus 750000000 ns.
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
    // Trailing zeros are dropped, so 120000000 ns gives ".12". As nanos is not zero here, a
    // non-zero digit is always found and the point never stands alone.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    result += fraction;
  }
  return result;
}

// The stream is not owned: it must outlive its use here, until another stream or null replaces it.
void SetTraceOutput(std::ostream* stream) {
  std::lock_guard<std::mutex> guard(sink().mutex);
  sink().stream = stream;
}

void SetTraceClock(std::function<Clock::time_point()> now) {
  std::lock_guard<std::mutex> guard(sink().mutex);
  sink().now = std::move(now);
}

base::Result<http::Request> NewRequest(std::string_view method,
                                       std::string_view path,
                                       std::optional<std::string> body) {
  std::string endpoint = GetEndpoint();
  std::string token = GetToken();
  std::string space = GetSpaceGuid();
  auto request =
      http::NewRequest(method, endpoint + std::string(path), std::move(body));
  if (!request) {
    return request;
  }
  constexpr std::string_view kBearer = "bearer ";
  // Only this exact lower-case prefix is removed: "bearer abc" is sent as "abc", and a token
  // without it goes out unchanged.
  if (token.starts_with(kBearer)) {
    token.erase(0, kBearer.size());
  }
  http::SetHeader(request->headers, "X-Auth-Token", std::move(token));
  http::SetHeader(request->headers, "X-Auth-Project-Id", std::move(space));
  http::SetHeader(request->headers, "Content-Type", "application/json");
  if (Debugging()) {
    request->trace = debugTrace();
  }
  return request;
}

// The request is dumped before sending, so it is on record even when the send fails. A failed send
// has no response to dump; its error goes back to the caller.
base::Result<http::Response> DoRequest(const http::Request& request) {
  if (Debugging()) {
    DumpRequest(request);
  }
  auto response = http::Do(request);
  if (Debugging() && response) {
    DumpResponse(*response);
  }
  return response;
}

base::Result<http::Response> SendRequest(std::string_view method,
                                         std::string_view path,
                                         std::optional<std::string> body,
                                         const http::Headers& extra_headers) {
  auto request = NewRequest(method, path, std::move(body));
  if (!request) {
    return base::Fail(request.error());
  }
  for (const auto& [name, value] : extra_headers) {
    http::SetHeader(request->headers, name, value);
  }
  return DoRequest(*request);
}

void DumpRequest(const http::Request& request) {
  writeLine(base::Format(T("[%v] Starting DumpRequest\n"), stamp()));
  // The token is masked in a copy, so the request that is sent keeps the real one. The header is
  // replaced only if present, so the dump does not show a header the request lacks.
  http::Request masked = request;
  if (http::HasHeader(masked.headers, "X-Auth-Token")) {
    http::SetHeader(masked.headers, "X-Auth-Token",
                    std::string(kRedactedToken));
  }
  auto wire = http::WireRequest(masked);
  if (wire) {
    writeLine(base::Format(T("%s\n"), *wire));
  } else {
    writeLine(base::Format(T("%v\n"), wire.error()));
  }
  writeLine(base::Format(T("[%v] Ending DumpRequest\n"), stamp()));
}

void DumpResponse(http::Response& response) {
  // Returning here leaves the compressed body unread, so the caller gets it untouched.
  if (http::GetHeader(response.headers, "Content-Encoding") == "gzip") {
    writeLine(base::Format(
        T("[%v] Skip dump response data of gzip encoding.\n"), stamp()));
    return;
  }
  writeLine(base::Format(T("[%v] Starting DumpResponse\n"), stamp()));
  std::string body;
  base::Error failed;
  // A read error leaves this true. The original reader is then not handed on, and the replay ends
  // with the stored error instead.
  bool whole = true;
  if (response.body) {
    auto ended = base::ReadUpTo(*response.body, body, base::kMaxHeldBytes);
    if (!ended) {
      failed = ended.error();
    } else {
      whole = *ended;
    }
  }
  if (failed) {
    writeLine(base::Format(T("%v\n"), failed));
  } else if (!whole) {
    writeLine(base::Format(T("%v\n"), base::TooLarge(base::kMaxHeldBytes)));
  } else {
    writeLine(base::Format(T("%s\n"), http::WireResponse(response, body)));
  }
  // A body too large to dump is not too large for a download: the caller
  // still reads it all, the held part first.
  std::unique_ptr<base::Reader> rest;
  if (!whole) {
    rest = std::move(response.body);
  }
  // The body text was needed for the dump above, so it is moved only now. A response that came
  // without a body leaves here with an empty reader instead of null.
  response.body = std::make_unique<ReplayReader>(
      std::move(body), std::move(failed), std::move(rest));
  writeLine(base::Format(T("[%v] Ending DumpResponse\n"), stamp()));
}

}  // namespace plugin
