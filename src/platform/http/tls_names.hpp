#pragma once
// Server certificates must name their host in subject alternative names, as
// Go's verification demands. libcurl matches the host against those names,
// but falls back to the subject's common name when a certificate has no DNS
// or IP entry among them. This check closes that gap inside the TLS
// handshake, before a byte of the request leaves, through the TLS library
// libcurl itself loaded (OpenSSL 1.1.1 or 3.x): its functions are looked up
// among libcurl's dependencies at run time, so nothing of it is linked into
// the plug-in.

#include <curl/curl.h>

#include "platform/base/result.hpp"
#include "platform/http/curl_api.hpp"

namespace http {

// What a refused certificate is reported as.
inline constexpr std::string_view kNoSubjectAltNames =
    "SSL: the server certificate has no subject alternative name for a host "
    "or IP address; a name in the subject's common name alone is not "
    "accepted";

// For CURLOPT_SSL_CTX_FUNCTION (the pointer argument unused): makes the TLS
// context of a new connection, to the target or to a proxy, refuse a leaf
// certificate without a DNS or IP subject alternative name. Fails the
// connection when the TLS library's functions cannot be found.
CURLcode RequireSubjectAltNames(CURL* easy, void* ssl_ctx, void* unused);

// Why the check cannot be made (the TLS library or one of its functions
// was not found); empty when it can. Loads libcurl if need be.
[[nodiscard]] base::Error SubjectAltNameCheckMissing();

// The reason the transfer on `easy` failed with `code` when this check is
// the reason (a refused certificate, or no check possible); empty when not.
[[nodiscard]] base::Error SubjectAltNameFailure(const CurlApi& curl, CURL* easy,
                                                CURLcode code);

}  // namespace http
