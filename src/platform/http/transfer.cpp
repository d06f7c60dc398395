#include "platform/http/transfer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/base/ascii.hpp"
#include "platform/http/curl_api.hpp"
#include "platform/http/pool.hpp"
#include "platform/http/proxy.hpp"
#include "platform/http/tls_names.hpp"
#include "platform/http/trust.hpp"

namespace http {
namespace {

// Upper bound of one network read, and so of the body bytes held here.
constexpr long kReadBufferSize = 64 * 1024;
// How long one wait for the network lasts before looking again; not a
// limit on the request, which has none.
constexpr int kPollMillis = 1000;
// libcurl's code for a line or buffer over its bound, from 8.6.0 on; older
// releases say CURLE_OUT_OF_MEMORY instead.
constexpr CURLcode kCurlTooLarge = static_cast<CURLcode>(100);

// Its successor, CURLOPT_PROTOCOLS_STR, came after the oldest library the
// client supports; every release still takes this one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
constexpr CURLoption kProtocolsOption = CURLOPT_PROTOCOLS;
#pragma GCC diagnostic pop
constexpr long kHttpProtocols = CURLPROTO_HTTP | CURLPROTO_HTTPS;

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

struct CachedTrust {
  std::string key;
  std::string bundle;
  std::optional<base::Result<std::string>> file;  // made when first needed
};

// The files are read once per process and setting, not once per request,
// and put in a file in memory once, when a library first needs one.
// Returns the bundle, or with `as_file` the name of that file.
base::Result<std::string> trustBundle(const std::string& file,
                                      const std::string& directories,
                                      bool as_file) {
  static std::mutex mutex;
  static auto* cached = new CachedTrust();
  std::lock_guard<std::mutex> guard(mutex);
  std::string key = file + '\n' + directories;
  if (cached->key != key) {
    *cached = CachedTrust{key, TrustBundle(file, directories), std::nullopt};
  }
  if (!as_file) {
    return cached->bundle;
  }
  if (!cached->file) {
    cached->file = InMemoryFile(cached->bundle);
  }
  return *cached->file;
}

// Names under "localhost" are the loopback interface's, never the DNS's.
// libcurl knows that itself only in recent releases; older ones ask the
// system's resolver, which rarely knows more than "localhost". Returns the
// CURLOPT_RESOLVE entry for `host_port` ("host:port"), empty for any other
// host.
std::string loopbackEntry(std::string_view host_port) {
  if (!IsLocalhostName(
          base::AsciiLowered(host_port.substr(0, host_port.rfind(':'))))) {
    return {};
  }
  return std::string(host_port) + ":127.0.0.1,[::1]";
}

}  // namespace

Transfer::Transfer(const Request& request, const Target& target,
                   RequestHead head)
    : method_(request.method),
      target_(target),
      body_(request.body.value_or(std::string())),
      request_head_(std::move(head)),
      trace_(request.trace),
      head_(request.method == "HEAD") {}

Transfer::~Transfer() {
  if (curl_ == nullptr) {
    return;
  }
  if (added_) {
    curl_->multi_remove_handle(multi_, easy_);
  }
  if (connected_ && !done_) {
    pool::Release(connection_key_);
  }
  if (easy_ != nullptr) {
    curl_->easy_cleanup(easy_);
  }
  if (multi_ != nullptr) {
    curl_->multi_cleanup(multi_);
  }
  curl_->slist_free_all(header_list_);
  curl_->slist_free_all(resolve_list_);
}

base::Error Transfer::Start() {
  const auto& curl = Curl();
  if (!curl) {
    return curl.error();
  }
  curl_ = &*curl;
  CURLSH* share = pool::Share();
  easy_ = curl_->easy_init();
  multi_ = curl_->multi_init();
  if (easy_ == nullptr || multi_ == nullptr) {
    return base::Error("cannot set up the HTTP client");
  }
  for (const std::string& line : request_head_.transport_headers) {
    curl_slist* grown = curl_->slist_append(header_list_, line.c_str());
    if (grown == nullptr) {
      return base::Error("out of memory");
    }
    header_list_ = grown;
  }
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) {
      rc = curl_->easy_setopt(easy_, option, value);
    }
  };
  set(CURLOPT_ERRORBUFFER, error_buffer_);
  set(CURLOPT_URL, target_.transport_url.c_str());
  set(kProtocolsOption, kHttpProtocols);
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_CUSTOMREQUEST, method_.c_str());
  if (method_ == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  }
  if (!body_.empty()) {
    set(CURLOPT_POSTFIELDS, body_.data());
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
  }
  set(CURLOPT_HTTPHEADER, header_list_);
  set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  // Chunks come undecoded and are decoded in onWrite, before libcurl reads
  // them itself: their framing and trailers are refused by our rules, with
  // our words, whatever libcurl's release.
  set(CURLOPT_HTTP_TRANSFER_DECODING, 0L);
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // The only TLS context callback libcurl takes: it must serve every check
  // made on the context, for the target's connection and a proxy's alike.
  set(CURLOPT_SSL_CTX_FUNCTION, &RequireSubjectAltNames);
  // Libraries before 7.84.0 do not tell their default; the system's
  // bundles are looked for instead.
  char* builtin_file = nullptr;
  if (curl_->easy_getinfo(easy_, CURLINFO_CAINFO, &builtin_file) != CURLE_OK) {
    builtin_file = nullptr;
  }
  const char* cert_file = environment("SSL_CERT_FILE");
  const char* cert_directories = environment("SSL_CERT_DIR");
  const TrustSource trust =
      ChooseTrust(cert_file != nullptr ? cert_file : "",
                  cert_directories != nullptr ? cert_directories : "",
                  builtin_file != nullptr ? builtin_file : "");
  if (!trust.read_directories.empty()) {
    // The TLS library takes either a bundle in memory or a file, so the
    // bundle carries the CA file's certificates as well as the
    // directories', as Go programs trust both. A proxy reached over TLS
    // is trusted with the same bundle, in memory or by the file's name.
    const bool from_memory = curl_->version >= kCaBlobVersion;
    auto bundle = trustBundle(trust.file, trust.read_directories, !from_memory);
    if (!bundle) {
      return bundle.error().Wrap("cannot use the certificates of SSL_CERT_DIR");
    }
    trust_bundle_ = std::move(*bundle);
    if (from_memory) {
      curl_blob blob{trust_bundle_.data(), trust_bundle_.size(),
                     CURL_BLOB_NOCOPY};
      set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
      set(CURLOPT_CAINFO_BLOB, &blob);
      set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
      set(CURLOPT_PROXY_CAINFO_BLOB, &blob);
    } else {
      set(CURLOPT_CAINFO, trust_bundle_.c_str());
      set(CURLOPT_PROXY_CAINFO, trust_bundle_.c_str());
    }
  } else {
    const char* file = trust.file.empty() ? nullptr : trust.file.c_str();
    set(CURLOPT_CAINFO, file);
    set(CURLOPT_PROXY_CAINFO, file);
  }
  const char* directories = trust.hashed_directories.empty()
                                ? nullptr
                                : trust.hashed_directories.c_str();
  set(CURLOPT_CAPATH, directories);
  // A proxy reached over TLS is trusted as Go trusts it: like the target.
  set(CURLOPT_PROXY_CAPATH, directories);
  // The choice is ours, so libcurl reads no proxy variable itself, and the
  // proxy's credentials travel apart from its address.
  auto proxy = ChooseProxy(ProxyEnvironmentOfProcess(), target_.scheme,
                           target_.host_port);
  if (!proxy) {
    return proxy.error();
  }
  set(CURLOPT_PROXY, proxy->address.c_str());
  set(CURLOPT_NOPROXY, "");
  if (proxy->has_credentials) {
    set(CURLOPT_PROXYUSERNAME, proxy->username.c_str());
    set(CURLOPT_PROXYPASSWORD, proxy->password.c_str());
  }
  if (std::string loopback = loopbackEntry(target_.host_port);
      !loopback.empty()) {
    resolve_list_ = curl_->slist_append(nullptr, loopback.c_str());
    if (resolve_list_ == nullptr) {
      return base::Error("out of memory");
    }
    set(CURLOPT_RESOLVE, resolve_list_);
  }
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  set(CURLOPT_BUFFERSIZE, kReadBufferSize);
  set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_CLOSESOCKETFUNCTION, &pool::CloseSocket);
  set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(nullptr));
  if (trace_) {
    // The debug callback is the only place that sees the connection in
    // use, the request leave and the reply start; verbose output goes to
    // it, never to the terminal.
    set(CURLOPT_DEBUGFUNCTION, &Transfer::onDebug);
    set(CURLOPT_DEBUGDATA, this);
    set(CURLOPT_VERBOSE, 1L);
  }
  if (share != nullptr) {
    set(CURLOPT_SHARE, share);
  }
  if (rc != CURLE_OK) {
    return base::Error(curl_->easy_strerror(rc));
  }
  if (CURLMcode mc = curl_->multi_add_handle(multi_, easy_); mc != CURLM_OK) {
    return base::Error(curl_->multi_strerror(mc));
  }
  added_ = true;
  drive([this] { return head_.complete() || head_error_; });
  // A complete head can still be refused for its framing.
  if (head_.complete() && !head_error_) {
    return {};
  }
  if (done_ && result_ == CURLE_OK && done_error_.empty()) {
    return base::Error("the server closed the connection without a reply");
  }
  return failure();
}

base::Result<std::size_t> Transfer::Read(char* buffer, std::size_t size) {
  if (size == 0) {
    return std::size_t{0};
  }
  for (;;) {
    if (pending_offset_ < pending_.size()) {
      std::size_t n = std::min(size, pending_.size() - pending_offset_);
      std::memcpy(buffer, pending_.data() + pending_offset_, n);
      pending_offset_ += n;
      return n;
    }
    if (done_) {
      if (result_ != CURLE_OK || done_error_ || body_error_) {
        return base::Fail(failure());
      }
      // libcurl found the end where the chunks do not end.
      if (chunked_ && !chunks_.done()) {
        return base::Fail(base::Error("unexpected EOF"));
      }
      return std::size_t{0};
    }
    if (paused_) {
      paused_ = false;
      // May hand the held-back bytes to onWrite before it returns.
      if (CURLcode rc = curl_->easy_pause(easy_, CURLPAUSE_CONT);
          rc != CURLE_OK) {
        finish(rc, base::Error());
        continue;
      }
    }
    drive([this] { return pending_offset_ < pending_.size(); });
  }
}

template <typename Predicate>
void Transfer::drive(Predicate until) {
  while (!done_ && !until()) {
    int running = 0;
    CURLMcode mc = curl_->multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_->multi_info_read(multi_, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
        finish(message->data.result, base::Error());
      }
    }
    if (mc != CURLM_OK) {
      finish(CURLE_OK, base::Error(curl_->multi_strerror(mc)));
    }
    if (done_ || until()) {
      return;
    }
    mc = curl_->multi_poll(multi_, nullptr, 0, kPollMillis, nullptr);
    if (mc != CURLM_OK) {
      finish(CURLE_OK, base::Error(curl_->multi_strerror(mc)));
    }
  }
}

void Transfer::finish(CURLcode code, base::Error error) {
  if (done_) {
    return;
  }
  done_ = true;
  result_ = code;
  done_error_ = std::move(error);
  if (connected_) {
    if (!wrote_request_ && (code != CURLE_OK || done_error_)) {
      reportWritten(failure());
    }
    pool::Release(connection_key_);
  }
}

base::Error Transfer::failure() const {
  if (head_error_) {
    return head_error_;
  }
  if (body_error_) {
    return body_error_;
  }
  if (done_error_) {
    return done_error_;
  }
  if (base::Error refused = SubjectAltNameFailure(*curl_, easy_, result_)) {
    return refused;
  }
  // Lines reach the head parser only whole, so libcurl's bound on one line
  // comes before any of ours. It refuses an over-long line as if memory had
  // run out, or (from 8.6.0) as too large; memory has not run out, and
  // saying so would send the user the wrong way. Its bound on a whole head
  // is above the parser's, which so always speaks first.
  const bool line_too_long =
      result_ == CURLE_OUT_OF_MEMORY || result_ == kCurlTooLarge;
  if (line_too_long && !head_.complete()) {
    return base::Error("reply header line too long");
  }
  // Once the head is in, the only line left is a trailer line. libcurl's
  // bound on one may be below ours; and though it reads the chunks after
  // us, it may run ahead by the one read held back while the reader
  // catches up, and 7.x releases refuse the line as a receive error.
  if ((chunked_ && line_too_long) ||
      (result_ == CURLE_RECV_ERROR && chunks_.in_trailer_line())) {
    return base::Error("reply trailer line too long");
  }
  // A body cut short: said the same way whatever libcurl's release, which
  // words it differently from 8.x on.
  if (result_ == CURLE_PARTIAL_FILE && head_.complete()) {
    if (chunked_) {
      return base::Error(
          "transfer closed with outstanding read data remaining");
    }
    if (content_length_ > received_) {
      return base::Error("transfer closed with " +
                         std::to_string(content_length_ - received_) +
                         " bytes remaining to read");
    }
  }
  if (error_buffer_[0] != '\0') {
    return base::Error(error_buffer_);
  }
  return base::Error(curl_->easy_strerror(result_));
}

void Transfer::reportWritten(const base::Error& error) {
  if (wrote_request_) {
    return;
  }
  wrote_request_ = true;
  if (trace_ && trace_->wrote_request) {
    trace_->wrote_request(error);
  }
}

// The head ends at the first blank line; what follows is body.
void Transfer::trackSent(const char* data, std::size_t size) {
  static constexpr std::string_view kHeadEnd = "\r\n\r\n";
  std::size_t i = 0;
  while (!wrote_headers_ && i < size) {
    char c = data[i++];
    if (c == kHeadEnd[head_end_matched_]) {
      ++head_end_matched_;
    } else {
      head_end_matched_ = c == kHeadEnd[0] ? 1 : 0;
    }
    if (head_end_matched_ == kHeadEnd.size()) {
      wrote_headers_ = true;
      if (trace_->wrote_headers) {
        trace_->wrote_headers();
      }
    }
  }
  body_sent_ += size - i;
  if (wrote_headers_ && body_sent_ >= body_.size()) {
    reportWritten(base::Error());
  }
}

std::size_t Transfer::onHeader(char* data, std::size_t size, std::size_t count,
                               void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  std::size_t length = size * count;
  const bool head_was_in = transfer->head_.complete();
  transfer->head_error_ = transfer->head_.Feed(std::string_view(data, length));
  if (!head_was_in && transfer->head_.complete() && !transfer->head_error_) {
    // Taken now: the caller takes the headers once the head is in, and the
    // lines after it are trailers.
    transfer->chunked_ = transfer->head_.chunked();
    transfer->content_length_ = ParseContentLength(transfer->head_.headers());
  }
  // A short count makes libcurl abort; the reason is kept in head_error_.
  return transfer->head_error_ ? 0 : length;
}

std::size_t Transfer::onWrite(char* data, std::size_t size, std::size_t count,
                              void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  std::size_t length = size * count;
  if (transfer->pending_offset_ < transfer->pending_.size()) {
    // The reader has not caught up: hold the network back instead of
    // buffering more.
    transfer->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  transfer->pending_offset_ = 0;
  if (!transfer->chunked_) {
    transfer->pending_.assign(data, length);
    transfer->received_ += static_cast<std::int64_t>(length);
    return length;
  }
  transfer->pending_.clear();
  transfer->body_error_ = transfer->chunks_.Feed(
      std::string_view(data, length), transfer->pending_, transfer->head_);
  // A short count makes libcurl abort; the reason is kept in body_error_.
  return transfer->body_error_ ? 0 : length;
}

int Transfer::onDebug(CURL*, curl_infotype type, char* data, std::size_t size,
                      void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  static constexpr std::string_view kTunnel = "CONNECT ";
  // The request's head going out is the first sign of the connection it
  // uses; a proxy tunnel's request before it is set-up, as is TLS.
  if (type == CURLINFO_HEADER_OUT &&
      (!std::string_view(data, size).starts_with(kTunnel) ||
       transfer->method_ == "CONNECT")) {
    transfer->noteConnection();
  }
  if (!transfer->connected_) {
    return 0;
  }
  switch (type) {
    case CURLINFO_HEADER_OUT:
    case CURLINFO_DATA_OUT:
      transfer->trackSent(data, size);
      break;
    case CURLINFO_HEADER_IN:
    case CURLINFO_DATA_IN:
      if (!transfer->first_byte_) {
        transfer->first_byte_ = true;
        transfer->reportWritten(base::Error());
        if (transfer->trace_->got_first_response_byte) {
          transfer->trace_->got_first_response_byte();
        }
      }
      break;
    default:
      break;
  }
  return 0;
}

// The connection is known by the addresses libcurl reports for it, which
// it sets whenever it connects or takes a pooled connection, before the
// request goes out.
void Transfer::noteConnection() {
  char* local_ip = nullptr;
  char* remote_ip = nullptr;
  long local_port = 0;
  long remote_port = 0;
  if (curl_->easy_getinfo(easy_, CURLINFO_LOCAL_IP, &local_ip) != CURLE_OK ||
      curl_->easy_getinfo(easy_, CURLINFO_LOCAL_PORT, &local_port) !=
          CURLE_OK ||
      curl_->easy_getinfo(easy_, CURLINFO_PRIMARY_IP, &remote_ip) != CURLE_OK ||
      curl_->easy_getinfo(easy_, CURLINFO_PRIMARY_PORT, &remote_port) !=
          CURLE_OK) {
    return;
  }
  std::string key = pool::ConnectionKey(
      local_ip != nullptr ? local_ip : "", static_cast<int>(local_port),
      remote_ip != nullptr ? remote_ip : "", static_cast<int>(remote_port));
  if (connected_ && key == connection_key_) {
    return;
  }
  if (connected_) {
    // libcurl retries on a fresh connection when a pooled one turned out
    // dead; the retry is a new round on the wire.
    pool::Release(connection_key_);
  }
  connected_ = true;
  connection_key_ = std::move(key);
  head_end_matched_ = 0;
  wrote_headers_ = false;
  body_sent_ = 0;
  wrote_request_ = false;
  first_byte_ = false;
  ConnInfo info = pool::Acquire(connection_key_);
  if (trace_->got_conn) {
    trace_->got_conn(info);
  }
}

}  // namespace http
