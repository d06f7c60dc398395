#pragma once
// libcurl, opened on the first request instead of by the dynamic loader at
// start-up: most runs of the plug-in never send one, and loading libcurl's
// many dependencies would otherwise dominate their run time. The header
// stays the source of types and constants; every call goes through the
// table of functions below, never through a link-time reference. The
// header may be newer than the library found at run time: whatever came
// after `kMinCurlVersion` is used only where `CurlApi::version` has it.

#include <curl/curl.h>
#include <dlfcn.h>

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace http {

// The oldest libcurl the client can work with (Debian 11, RHEL 9 ship
// 7.74 and 7.76).
inline constexpr unsigned kMinCurlVersion = 0x074a00;
// Where later features start.
inline constexpr unsigned kCaBlobVersion = 0x074d00;    // CURLOPT_CAINFO_BLOB
inline constexpr unsigned kPunycodeVersion = 0x075800;  // CURLU_PUNYCODE

// Sets `slot` to the function `name` of the opened `library`; false, and
// `slot` untouched, when the library has none.
template <typename Function>
bool ResolveSymbol(void* library, const char* name, Function& slot) {
  void* address = dlsym(library, name);
  if (address == nullptr) {
    return false;
  }
  slot = reinterpret_cast<Function>(address);
  return true;
}

// The libcurl functions the client calls, each typed as the header declares.
struct CurlApi {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_share_init) share_init = nullptr;
  decltype(&::curl_share_setopt) share_setopt = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_pause) easy_pause = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_strerror) multi_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_version_info) version_info = nullptr;

  // The loaded library's version number, 0xXXYYZZ for XX.YY.ZZ.
  unsigned version = 0;
};

// Checks that the libcurl described by `info` can carry the client's
// requests: `kMinCurlVersion` or later, with HTTPS through a TLS library of
// the OpenSSL family, which alone looks CA directories up by hashed name.
// Returns an empty error when it can, otherwise one sentence naming what is
// needed and what was found.
base::Error CheckCurl(const curl_version_info_data& info);

// The package that provides libcurl.so.4 on the system described by
// `os_release` (the text of /etc/os-release), as the words that follow
// "install" in a sentence; both families' names when the system is neither
// of the Debian nor of the Red Hat family.
std::string CurlPackageHint(std::string_view os_release);

// Opens the shared library `name`, checks its version and features with
// `CheckCurl` before looking anything else up, then resolves every function
// of the table. Fails with one sentence saying what is needed: with the
// package to install (`CurlPackageHint` of the system's os-release) and the
// loader's reason when the library cannot be opened, with what was found
// when it falls short; the library is then closed.
[[nodiscard]] base::Result<CurlApi> LoadCurl(const char* name);

// The process-wide table for libcurl.so.4, loaded and globally set up by
// the first caller (from any thread) and kept for the life of the process;
// a failed load is kept too, so every request reports it.
const base::Result<CurlApi>& Curl();

}  // namespace http
