#include "platform/http/curl_api.hpp"

#include <dlfcn.h>

#include <string>
#include <string_view>

namespace http {
namespace {

template <typename Function>
bool resolve(void* library, const char* symbol, Function& slot) {
  void* address = dlsym(library, symbol);
  if (address == nullptr) {
    return false;
  }
  slot = reinterpret_cast<Function>(address);
  return true;
}

bool hasProtocol(const curl_version_info_data& info, std::string_view name) {
  for (const char* const* p = info.protocols; p != nullptr && *p != nullptr;
       ++p) {
    if (name == *p) {
      return true;
    }
  }
  return false;
}

// A build with several TLS libraries lists them all, the ones not in use in
// parentheses; any of the family will do, as one can be chosen at start.
bool hasOpenSslFamily(const char* ssl_version) {
  constexpr std::string_view kFamily[] = {"OpenSSL", "LibreSSL", "BoringSSL",
                                          "quictls"};
  std::string_view rest = ssl_version != nullptr ? ssl_version : "";
  while (!rest.empty()) {
    std::size_t space = rest.find(' ');
    std::string_view word = rest.substr(0, space);
    rest.remove_prefix(space == std::string_view::npos ? rest.size()
                                                       : space + 1);
    if (!word.empty() && word.front() == '(') {
      word.remove_prefix(1);
    }
    for (std::string_view name : kFamily) {
      if (word.substr(0, name.size()) == name) {
        return true;
      }
    }
  }
  return false;
}

std::string versionText(unsigned number) {
  return std::to_string(number >> 16) + '.' +
         std::to_string((number >> 8) & 0xff) + '.' +
         std::to_string(number & 0xff);
}

// dlerror's text is per thread and cleared by reading it.
std::string lastLoadError() {
  const char* reason = dlerror();
  return reason != nullptr ? reason : "unknown error";
}

}  // namespace

base::Error CheckCurl(const curl_version_info_data& info) {
  const bool tls = (info.features & CURL_VERSION_SSL) != 0 &&
                   info.ssl_version != nullptr && *info.ssl_version != '\0';
  if (info.version_num >= kMinCurlVersion && tls &&
      hasProtocol(info, "https") && hasOpenSslFamily(info.ssl_version)) {
    return {};
  }
  std::string found =
      info.version != nullptr ? info.version : versionText(info.version_num);
  if (!tls) {
    found += " without TLS";
  } else {
    found += std::string(" with ") + info.ssl_version;
    if (!hasProtocol(info, "https")) {
      found += " but without HTTPS";
    }
  }
  return base::Error("this plug-in needs libcurl " +
                     versionText(kMinCurlVersion) +
                     " or later with HTTPS through OpenSSL, but the "
                     "system's libcurl.so.4 is " +
                     found);
}

base::Result<CurlApi> LoadCurl(const char* name) {
  const std::string context = std::string("cannot load ") + name + ": ";
  dlerror();
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return base::Fail(context + lastLoadError());
  }
  CurlApi api;
  bool complete =
      resolve(library, "curl_global_init", api.global_init) &&
      resolve(library, "curl_free", api.free) &&
      resolve(library, "curl_share_init", api.share_init) &&
      resolve(library, "curl_share_setopt", api.share_setopt) &&
      resolve(library, "curl_easy_init", api.easy_init) &&
      resolve(library, "curl_easy_setopt", api.easy_setopt) &&
      resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
      resolve(library, "curl_easy_pause", api.easy_pause) &&
      resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
      resolve(library, "curl_easy_strerror", api.easy_strerror) &&
      resolve(library, "curl_multi_init", api.multi_init) &&
      resolve(library, "curl_multi_add_handle", api.multi_add_handle) &&
      resolve(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
      resolve(library, "curl_multi_perform", api.multi_perform) &&
      resolve(library, "curl_multi_info_read", api.multi_info_read) &&
      resolve(library, "curl_multi_poll", api.multi_poll) &&
      resolve(library, "curl_multi_cleanup", api.multi_cleanup) &&
      resolve(library, "curl_multi_strerror", api.multi_strerror) &&
      resolve(library, "curl_slist_append", api.slist_append) &&
      resolve(library, "curl_slist_free_all", api.slist_free_all) &&
      resolve(library, "curl_url", api.url) &&
      resolve(library, "curl_url_cleanup", api.url_cleanup) &&
      resolve(library, "curl_url_set", api.url_set) &&
      resolve(library, "curl_url_get", api.url_get) &&
      resolve(library, "curl_url_strerror", api.url_strerror) &&
      resolve(library, "curl_version_info", api.version_info);
  if (!complete) {
    std::string reason = lastLoadError();
    dlclose(library);
    return base::Fail(context + reason);
  }
  const curl_version_info_data* info = api.version_info(CURLVERSION_NOW);
  base::Error unfit = info != nullptr
                          ? CheckCurl(*info)
                          : base::Error(context + "no version information");
  if (unfit) {
    dlclose(library);
    return base::Fail(std::move(unfit));
  }
  return api;
}

const base::Result<CurlApi>& Curl() {
  // Never destroyed, and the library never closed: pooled connections may
  // still be shut down through it while the process ends.
  static const auto* loaded = [] {
    auto* result = new base::Result<CurlApi>(LoadCurl("libcurl.so.4"));
    // Set up here, under the lock of this one-time initialisation, so no
    // other libcurl call can run before or beside it.
    if (*result) {
      (*result)->global_init(CURL_GLOBAL_DEFAULT);
    }
    return result;
  }();
  return *loaded;
}

}  // namespace http
