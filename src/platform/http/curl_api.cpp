#include "platform/http/curl_api.hpp"

#include <dlfcn.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace http {
namespace {

// The text of `rest` up to its first blank, taken off `rest` with that
// blank.
std::string_view nextWord(std::string_view& rest) {
  const std::size_t space = rest.find(' ');
  const std::string_view word = rest.substr(0, space);
  rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
  return word;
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
    std::string_view word = nextWord(rest);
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

std::string needed() {
  return "this plug-in needs libcurl " + versionText(kMinCurlVersion) +
         " or later with HTTPS through OpenSSL";
}

std::string readOsRelease() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      return std::string((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
    }
  }
  return {};
}

// The value of `key` in os-release text, without its quotes.
std::string_view osReleaseValue(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.size() > key.size() && line.starts_with(key) &&
        line[key.size()] == '=') {
      std::string_view value = line.substr(key.size() + 1);
      if (value.size() >= 2 &&
          (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
  }
  return {};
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
  return base::Error(needed() + ", but the system's libcurl.so.4 is " + found);
}

std::string CurlPackageHint(std::string_view os_release) {
  constexpr std::string_view kDebian[] = {"debian", "ubuntu"};
  constexpr std::string_view kRedHat[] = {"rhel", "fedora", "centos", "amzn"};
  // The system's own identity first: a derivative names its origins after.
  for (std::string_view key : {"ID", "ID_LIKE"}) {
    std::string_view words = osReleaseValue(os_release, key);
    while (!words.empty()) {
      const std::string_view word = nextWord(words);
      for (std::string_view name : kDebian) {
        if (word == name) {
          return "the package libcurl4";
        }
      }
      for (std::string_view name : kRedHat) {
        if (word == name) {
          return "the package libcurl";
        }
      }
    }
  }
  return "libcurl4 on Debian or Ubuntu, libcurl on RHEL, Fedora or Amazon "
         "Linux";
}

base::Result<CurlApi> LoadCurl(const char* name) {
  dlerror();
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::string reason = lastLoadError();
    return base::Fail(needed() + ": install " +
                      CurlPackageHint(readOsRelease()) + " (" + reason + ")");
  }
  const std::string lacks =
      needed() + ", but the system's " + std::string(name) + " has no ";
  CurlApi api;
  // Every other function may be missing from an older library, and a
  // missing one must not be what the user reads about it.
  if (!ResolveSymbol(library, "curl_version_info", api.version_info)) {
    dlclose(library);
    return base::Fail(lacks + "curl_version_info");
  }
  const curl_version_info_data* info = api.version_info(CURLVERSION_NOW);
  if (info == nullptr) {
    dlclose(library);
    return base::Fail(lacks + "version information");
  }
  if (base::Error unfit = CheckCurl(*info)) {
    dlclose(library);
    return base::Fail(std::move(unfit));
  }
  api.version = info->version_num;
  const char* missing = nullptr;
  auto need = [&](const char* symbol, auto& slot) {
    if (missing == nullptr && !ResolveSymbol(library, symbol, slot)) {
      missing = symbol;
    }
  };
  need("curl_global_init", api.global_init);
  need("curl_free", api.free);
  need("curl_share_init", api.share_init);
  need("curl_share_setopt", api.share_setopt);
  need("curl_easy_init", api.easy_init);
  need("curl_easy_setopt", api.easy_setopt);
  need("curl_easy_getinfo", api.easy_getinfo);
  need("curl_easy_pause", api.easy_pause);
  need("curl_easy_cleanup", api.easy_cleanup);
  need("curl_easy_strerror", api.easy_strerror);
  need("curl_multi_init", api.multi_init);
  need("curl_multi_add_handle", api.multi_add_handle);
  need("curl_multi_remove_handle", api.multi_remove_handle);
  need("curl_multi_perform", api.multi_perform);
  need("curl_multi_info_read", api.multi_info_read);
  need("curl_multi_poll", api.multi_poll);
  need("curl_multi_cleanup", api.multi_cleanup);
  need("curl_multi_strerror", api.multi_strerror);
  need("curl_slist_append", api.slist_append);
  need("curl_slist_free_all", api.slist_free_all);
  need("curl_url", api.url);
  need("curl_url_cleanup", api.url_cleanup);
  need("curl_url_set", api.url_set);
  need("curl_url_get", api.url_get);
  if (missing != nullptr) {
    dlclose(library);
    return base::Fail(lacks + missing);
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
