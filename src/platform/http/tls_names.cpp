#include "platform/http/tls_names.hpp"

#include <dlfcn.h>

#include <atomic>
#include <string>

namespace http {
namespace {

// The TLS library's types stay opaque here; the constants below are part
// of its stable interface in 1.1.1 and 3.x alike.
using VerifyCallback = int (*)(int ok, void* store);
constexpr int kSslVerifyPeer = 0x01;
constexpr int kNidSubjectAltName = 85;
constexpr int kGeneralNameDns = 2;
constexpr int kGeneralNameIp = 7;
// X509_V_ERR_APPLICATION_VERIFICATION, kept for applications' own checks.
constexpr long kApplicationVerification = 50;

// The head of the library's public GENERAL_NAME: the kind of name first.
struct GeneralName {
  int type;
};

struct Tls {
  void (*ctx_set_verify)(void* ctx, int mode, VerifyCallback callback);
  int (*ctx_get_verify_mode)(const void* ctx);
  VerifyCallback (*ctx_get_verify_callback)(const void* ctx);
  int (*store_error_depth)(void* store);
  void* (*store_current_cert)(void* store);
  void (*store_set_error)(void* store, int error);
  void* (*get_ext_d2i)(const void* cert, int nid, int* critical, int* index);
  int (*stack_count)(const void* stack);
  void* (*stack_value)(const void* stack, int index);
  void (*general_names_free)(void* names);
};

// Looked up through libcurl's own handle, so the search covers exactly its
// dependencies: the TLS library it uses, whatever else the process holds.
base::Result<Tls> loadTls() {
  const auto& curl = Curl();
  if (!curl) {
    return base::Fail(curl.error());
  }
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(curl->easy_init), &info) == 0 ||
      info.dli_fname == nullptr) {
    return base::Fail("libcurl's file is unknown");
  }
  void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) {
    return base::Fail("libcurl is not loaded");
  }
  Tls tls{};
  const char* missing = nullptr;
  auto need = [&](const char* name, auto& slot) {
    if (missing == nullptr && !ResolveSymbol(library, name, slot)) {
      missing = name;
    }
  };
  need("SSL_CTX_set_verify", tls.ctx_set_verify);
  need("SSL_CTX_get_verify_mode", tls.ctx_get_verify_mode);
  need("SSL_CTX_get_verify_callback", tls.ctx_get_verify_callback);
  need("X509_STORE_CTX_get_error_depth", tls.store_error_depth);
  need("X509_STORE_CTX_get_current_cert", tls.store_current_cert);
  need("X509_STORE_CTX_set_error", tls.store_set_error);
  need("X509_get_ext_d2i", tls.get_ext_d2i);
  need("OPENSSL_sk_num", tls.stack_count);
  need("OPENSSL_sk_value", tls.stack_value);
  need("GENERAL_NAMES_free", tls.general_names_free);
  if (missing != nullptr) {
    return base::Fail("the TLS library of libcurl has no " +
                      std::string(missing));
  }
  // The handle stays open, as libcurl does, for the life of the process.
  return tls;
}

const base::Result<Tls>& tlsLibrary() {
  static const auto* loaded = new base::Result<Tls>(loadTls());
  return *loaded;
}

// A callback libcurl's TLS set-up put there before ours, if any; the same
// for every connection, as libcurl sets it the same way each time.
std::atomic<VerifyCallback> earlier_callback{nullptr};

bool namesAHost(const Tls& tls, const void* cert) {
  int critical = -1;
  void* names = tls.get_ext_d2i(cert, kNidSubjectAltName, &critical, nullptr);
  if (names == nullptr) {
    return false;
  }
  bool found = false;
  const int count = tls.stack_count(names);
  for (int i = 0; i < count && !found; ++i) {
    const auto* name =
        static_cast<const GeneralName*>(tls.stack_value(names, i));
    found = name != nullptr &&
            (name->type == kGeneralNameDns || name->type == kGeneralNameIp);
  }
  tls.general_names_free(names);
  return found;
}

int verifyNames(int ok, void* store) {
  if (VerifyCallback earlier = earlier_callback.load()) {
    ok = earlier(ok, store);
  }
  const Tls& tls = *tlsLibrary();
  // Only the server's own certificate names the server; chain errors the
  // library found stand as they are.
  if (ok == 0 || tls.store_error_depth(store) != 0) {
    return ok;
  }
  const void* leaf = tls.store_current_cert(store);
  if (leaf != nullptr && namesAHost(tls, leaf)) {
    return ok;
  }
  tls.store_set_error(store, static_cast<int>(kApplicationVerification));
  return 0;
}

}  // namespace

CURLcode RequireSubjectAltNames(CURL*, void* ssl_ctx, void*) {
  const auto& tls = tlsLibrary();
  if (!tls) {
    return CURLE_ABORTED_BY_CALLBACK;
  }
  VerifyCallback earlier = tls->ctx_get_verify_callback(ssl_ctx);
  if (earlier != nullptr && earlier != &verifyNames) {
    earlier_callback.store(earlier);
  }
  tls->ctx_set_verify(ssl_ctx,
                      tls->ctx_get_verify_mode(ssl_ctx) | kSslVerifyPeer,
                      &verifyNames);
  return CURLE_OK;
}

base::Error SubjectAltNameCheckMissing() {
  const auto& tls = tlsLibrary();
  return tls ? base::Error() : tls.error();
}

base::Error SubjectAltNameFailure(const CurlApi& curl, CURL* easy,
                                  CURLcode code) {
  if (code == CURLE_ABORTED_BY_CALLBACK && !tlsLibrary()) {
    return base::Error("cannot check the names in server certificates: " +
                       tlsLibrary().error().message());
  }
  if (code != CURLE_PEER_FAILED_VERIFICATION) {
    return {};
  }
  for (CURLINFO info :
       {CURLINFO_SSL_VERIFYRESULT, CURLINFO_PROXY_SSL_VERIFYRESULT}) {
    long result = 0;
    if (curl.easy_getinfo(easy, info, &result) == CURLE_OK &&
        result == kApplicationVerification) {
      return base::Error(std::string(kNoSubjectAltNames));
    }
  }
  return {};
}

}  // namespace http
