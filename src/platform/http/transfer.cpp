#include "platform/http/transfer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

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

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The files are read once per process and setting, not once per request.
std::string trustBundle(const std::string& file,
                        const std::string& directories) {
  static std::mutex mutex;
  static auto* cached = new std::pair<std::string, std::string>();
  std::lock_guard<std::mutex> guard(mutex);
  std::string key = file + '\n' + directories;
  if (cached->first != key) {
    *cached = {key, TrustBundle(file, directories)};
  }
  return cached->second;
}

}  // namespace

Transfer::Transfer(const Request& request, const Target& target,
                   RequestHead head)
    : method_(request.method),
      url_(target.transport_url),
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
  set(CURLOPT_URL, url_.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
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
  set(CURLOPT_HTTP_TRANSFER_DECODING, 1L);
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_SSL_CTX_FUNCTION, &RequireSubjectAltNames);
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
    // directories', as Go programs trust both.
    trust_bundle_ = trustBundle(trust.file, trust.read_directories);
    curl_blob blob{trust_bundle_.data(), trust_bundle_.size(),
                   CURL_BLOB_NOCOPY};
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAINFO_BLOB, &blob);
    set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_PROXY_CAINFO_BLOB, &blob);
  } else {
    set(CURLOPT_CAINFO, trust.file.empty() ? static_cast<const char*>(nullptr)
                                           : trust.file.c_str());
    set(CURLOPT_PROXY_CAINFO, trust.file.empty()
                                  ? static_cast<const char*>(nullptr)
                                  : trust.file.c_str());
  }
  set(CURLOPT_CAPATH, trust.hashed_directories.empty()
                          ? static_cast<const char*>(nullptr)
                          : trust.hashed_directories.c_str());
  // A proxy reached over TLS is trusted as Go trusts it: like the target.
  set(CURLOPT_PROXY_CAPATH, trust.hashed_directories.empty()
                                ? static_cast<const char*>(nullptr)
                                : trust.hashed_directories.c_str());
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
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  set(CURLOPT_BUFFERSIZE, kReadBufferSize);
  set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_PREREQFUNCTION, &Transfer::onPrereq);
  set(CURLOPT_PREREQDATA, this);
  set(CURLOPT_CLOSESOCKETFUNCTION, &pool::CloseSocket);
  set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(nullptr));
  if (trace_) {
    // The debug callback is the only place that sees the request leave and
    // the reply start; verbose output goes to it, never to the terminal.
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
      if (result_ != CURLE_OK || done_error_) {
        return base::Fail(failure());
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
  if (done_error_) {
    return done_error_;
  }
  if (base::Error refused = SubjectAltNameFailure(*curl_, easy_, result_)) {
    return refused;
  }
  // libcurl refuses an over-long header or trailer line as if memory had
  // run out; it has not, and saying so would send the user the wrong way.
  if (result_ == CURLE_OUT_OF_MEMORY && !head_.complete()) {
    return base::Error("reply header line too long");
  }
  // libcurl's own bound on a whole head is lower than ours and its wording
  // (with its own figures) differs from one release to the next.
  if (!head_.complete() && std::string_view(error_buffer_)
                               .starts_with("Too large response headers")) {
    return base::Error("reply head too large");
  }
  if (result_ == CURLE_RECV_ERROR && head_.complete() &&
      std::string_view(error_buffer_) == "Out of memory in chunked-encoding") {
    return base::Error("reply trailer line too long");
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
  transfer->head_error_ = transfer->head_.Feed(std::string_view(data, length));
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
  transfer->pending_.assign(data, length);
  transfer->pending_offset_ = 0;
  return length;
}

int Transfer::onDebug(CURL*, curl_infotype type, char* data, std::size_t size,
                      void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  // Before the connection is ready only proxy and TLS set-up pass by.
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

int Transfer::onPrereq(void* self, char* remote_ip, char* local_ip,
                       int remote_port, int local_port) {
  auto* transfer = static_cast<Transfer*>(self);
  if (transfer->connected_) {
    // libcurl retries on a fresh connection when a pooled one turned out
    // dead; the retry is a new round on the wire.
    pool::Release(transfer->connection_key_);
  }
  transfer->connected_ = true;
  transfer->connection_key_ =
      pool::ConnectionKey(local_ip, local_port, remote_ip, remote_port);
  transfer->head_end_matched_ = 0;
  transfer->wrote_headers_ = false;
  transfer->body_sent_ = 0;
  transfer->wrote_request_ = false;
  transfer->first_byte_ = false;
  ConnInfo info = pool::Acquire(transfer->connection_key_);
  if (transfer->trace_ && transfer->trace_->got_conn) {
    transfer->trace_->got_conn(info);
  }
  return CURL_PREREQFUNC_OK;
}

}  // namespace http
