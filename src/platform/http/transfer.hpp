#pragma once
// One exchange in flight over libcurl, private to the client: started until
// the reply head is in, then drained by the body reader. Each transfer drives
// its own multi handle; connections, DNS answers and TLS sessions are shared
// through the process-wide pool.

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/result.hpp"
#include "platform/http/chunked.hpp"
#include "platform/http/curl_api.hpp"
#include "platform/http/head_parser.hpp"
#include "platform/http/message.hpp"
#include "platform/http/url.hpp"
#include "platform/http/wire.hpp"

namespace http {

class Transfer {
 public:
  Transfer(const Request& request, const Target& target, RequestHead head);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Sends the request and waits for the final reply head.
  [[nodiscard]] base::Error Start();
  HeadParser& head() { return head_; }
  // Next body bytes; 0 at the end.
  [[nodiscard]] base::Result<std::size_t> Read(char* buffer, std::size_t size);

 private:
  template <typename Predicate>
  void drive(Predicate until);
  void finish(CURLcode code, base::Error error);
  base::Error failure() const;
  void noteConnection();
  void trackSent(const char* data, std::size_t size);
  void reportWritten(const base::Error& error);

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count,
                              void* self);
  static std::size_t onWrite(char* data, std::size_t size, std::size_t count,
                             void* self);
  static int onDebug(CURL* easy, curl_infotype type, char* data,
                     std::size_t size, void* self);

  const CurlApi* curl_ = nullptr;  // Set once Start has loaded libcurl.
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* header_list_ = nullptr;
  curl_slist* resolve_list_ = nullptr;
  bool added_ = false;
  std::string method_;
  Target target_;
  // Alive as long as the handle, because libcurl sends it from here.
  std::string body_;
  RequestHead request_head_;
  // SSL_CERT_DIR's certificates, lent to libcurl: in memory, or the name
  // of a file in memory for libraries that take no bundle from memory.
  std::string trust_bundle_;
  std::shared_ptr<const Trace> trace_;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  HeadParser head_;
  base::Error head_error_;
  // The body's framing, from the head; decoded here when chunked.
  bool chunked_ = false;
  std::int64_t content_length_ = -1;
  std::int64_t received_ = 0;  // Body bytes as sent, when not chunked.
  ChunkedDecoder chunks_;
  base::Error body_error_;

  // One network read of body bytes, handed out by Read.
  std::string pending_;
  std::size_t pending_offset_ = 0;
  bool paused_ = false;

  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  base::Error done_error_;

  // The connection, once a traced request goes out on one, for GotConn
  // and the idle time.
  bool connected_ = false;
  std::string connection_key_;
  // Progress of the request through the wire, for the trace hooks.
  std::size_t head_end_matched_ = 0;
  bool wrote_headers_ = false;
  std::size_t body_sent_ = 0;
  bool wrote_request_ = false;
  bool first_byte_ = false;
};

}  // namespace http
