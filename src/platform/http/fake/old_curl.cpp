// A library that calls itself libcurl 7.73.0, OpenSSL build, and has no
// other function: test glue for the client's loader, which must judge a
// library by its version before it looks anything else up.

#include <curl/curl.h>

extern "C" curl_version_info_data* curl_version_info(CURLversion) {
  static const char* const protocols[] = {"http", "https", nullptr};
  static curl_version_info_data info = [] {
    curl_version_info_data data{};
    data.age = CURLVERSION_EIGHTH;
    data.version = "7.73.0";
    data.version_num = 0x074900;
    data.features = CURL_VERSION_SSL;
    data.ssl_version = "OpenSSL/1.1.1k";
    data.protocols = protocols;
    return data;
  }();
  return &info;
}
