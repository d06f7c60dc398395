/*
 * Exercises the lookup of libcurl at run time, from opening the library to the sentence a user
 * reads when it will not do. Some tests open real shared objects through `LoadCurl` or `Curl`, so
 * they depend on what is installed. Others feed made-up os-release text or version records
 * straight to `CurlPackageHint` and `CheckCurl`, and so cover systems and builds the machine does
 * not have. Messages built wholly by the client are compared word for word, while the loader's own
 * wording is matched only in part.
 */
#include "platform/http/curl_api.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace http {
namespace {

TEST(CurlApi, ResolvesEveryFunction) {
  auto curl = LoadCurl("libcurl.so.4");
  ASSERT_TRUE(curl) << curl.error().message();
  // Cast to one pointer type because each function has its own signature. The order follows the
  // members of `CurlApi`, so the index in a failure counts down that struct from zero: entry 4 is
  // `easy_init`.
  const void* entries[] = {
      reinterpret_cast<const void*>(curl->global_init),
      reinterpret_cast<const void*>(curl->free),
      reinterpret_cast<const void*>(curl->share_init),
      reinterpret_cast<const void*>(curl->share_setopt),
      reinterpret_cast<const void*>(curl->easy_init),
      reinterpret_cast<const void*>(curl->easy_setopt),
      reinterpret_cast<const void*>(curl->easy_getinfo),
      reinterpret_cast<const void*>(curl->easy_pause),
      reinterpret_cast<const void*>(curl->easy_cleanup),
      reinterpret_cast<const void*>(curl->easy_strerror),
      reinterpret_cast<const void*>(curl->multi_init),
      reinterpret_cast<const void*>(curl->multi_add_handle),
      reinterpret_cast<const void*>(curl->multi_remove_handle),
      reinterpret_cast<const void*>(curl->multi_perform),
      reinterpret_cast<const void*>(curl->multi_info_read),
      reinterpret_cast<const void*>(curl->multi_poll),
      reinterpret_cast<const void*>(curl->multi_cleanup),
      reinterpret_cast<const void*>(curl->multi_strerror),
      reinterpret_cast<const void*>(curl->slist_append),
      reinterpret_cast<const void*>(curl->slist_free_all),
      reinterpret_cast<const void*>(curl->url),
      reinterpret_cast<const void*>(curl->url_cleanup),
      reinterpret_cast<const void*>(curl->url_set),
      reinterpret_cast<const void*>(curl->url_get),
      reinterpret_cast<const void*>(curl->version_info),
  };
  // `version` comes right after the function pointers, so its offset divided by the size of one
  // pointer is their number: 200 / 8 = 25 with 8-byte pointers. A pointer added to the struct but
  // not to the list above stops the build, provided it is declared before `version`.
  static_assert(sizeof entries / sizeof entries[0] ==
                    offsetof(CurlApi, version) / sizeof(void (*)()),
                "every entry of the table is checked");
  for (std::size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i) {
    EXPECT_NE(entries[i], nullptr) << "entry " << i;
  }
  // The table is usable, not just filled in.
  EXPECT_STREQ(curl->easy_strerror(CURLE_OK), "No error");
  EXPECT_EQ(curl->version, curl->version_info(CURLVERSION_NOW)->version_num);
}

TEST(CurlApi, SaysWhatIsNeededWhenLibraryOrFunctionIsMissing) {
  const std::string needed =
      "this plug-in needs libcurl 7.74.0 or later with HTTPS through OpenSSL";
  struct Case {
    const char* library;
    std::string want_start;
    // An empty string is found at position 0 of any message, so such a case rests on `want_start`
    // alone.
    const char* want_part;
  };
  const Case cases[] = {
      {"liblazy-absent.so.9", needed + ": install ", "(liblazy-absent.so.9"},
      // Present, but not libcurl: its version is what is looked up first.
      {"libz.so.1",
       needed + ", but the system's libz.so.1 has no curl_version_info", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    auto curl = LoadCurl(c.library);
    ASSERT_FALSE(curl);
    const std::string& message = curl.error().message();
    // With a start position of 0, `rfind` can match only at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(message.rfind(c.want_start, 0), 0u) << message;
    EXPECT_NE(message.find(c.want_part), std::string::npos) << message;
  }
}

// An older library may lack any other function the client uses; what the
// user reads about it must still be that it is too old.
TEST(CurlApi, JudgesTheVersionBeforeLookingUpAnythingElse) {
  auto curl = LoadCurl(OLD_CURL_PATH);
  ASSERT_FALSE(curl);
  // The path opened is not in the text: `CheckCurl` sees only the version record and writes
  // libcurl.so.4 itself.
  EXPECT_EQ(curl.error().message(),
            "this plug-in needs libcurl 7.74.0 or later with HTTPS through "
            "OpenSSL, but the system's libcurl.so.4 is 7.73.0 with "
            "OpenSSL/1.1.1k");
}

TEST(CurlApi, NamesThePackageOfTheSystemsFamily) {
  const std::string both =
      "libcurl4 on Debian or Ubuntu, libcurl on RHEL, Fedora or Amazon Linux";
  struct Case {
    const char* name;
    const char* os_release;
    std::string want;
  };
  // Rocky shows the second pass: "rocky" is in neither list, so `ID_LIKE` is read and its first
  // word, "rhel", decides.
  const Case cases[] = {
      {"Debian", "PRETTY_NAME=\"Debian GNU/Linux 13 (trixie)\"\nID=debian\n",
       "the package libcurl4"},
      {"Ubuntu", "NAME=\"Ubuntu\"\nID=ubuntu\nID_LIKE=debian\n",
       "the package libcurl4"},
      {"RHEL",
       "NAME=\"Red Hat Enterprise Linux\"\nID=\"rhel\"\n"
       "ID_LIKE=\"fedora\"\n",
       "the package libcurl"},
      {"Rocky", "ID=\"rocky\"\nID_LIKE=\"rhel centos fedora\"\n",
       "the package libcurl"},
      {"Amazon Linux", "ID=\"amzn\"\nID_LIKE=\"fedora\"\n",
       "the package libcurl"},
      {"Fedora", "ID=fedora\n", "the package libcurl"},
      {"derivative", "ID=mint\nID_LIKE='ubuntu debian'\n",
       "the package libcurl4"},
      // Only whole keys and whole words count.
      {"look-alikes", "VARIANT_ID=debian\nID=debianish\n", both},
      {"other family", "ID=opensuse-tumbleweed\nID_LIKE=\"opensuse suse\"\n",
       both},
      {"no os-release", "", both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CurlPackageHint(c.os_release), c.want);
  }
}

TEST(CurlApi, AcceptsOnlyARecentLibraryWithHttpsThroughOpenSsl) {
  // The null entry ends the list, as the search for "https" stops only there or at a match.
  const char* const with_https[] = {"file", "http", "https", nullptr};
  const char* const http_only[] = {"http", nullptr};
  const std::string needed =
      "this plug-in needs libcurl 7.74.0 or later with HTTPS through "
      "OpenSSL, but the system's libcurl.so.4 is ";
  struct Case {
    const char* name;
    const char* version;
    unsigned version_num;
    int features;
    const char* ssl_version;
    const char* const* protocols;
    std::string want;  // Empty when the library will do.
  };
  // In "several", the first word loses its parenthesis and fails to match as GnuTLS/3.8.3), then
  // the second matches OpenSSL. In the last case the text is made from the number: 0x46 is 70,
  // giving 7.70.0.
  const Case cases[] = {
      {"current", "7.88.1", 0x075801, CURL_VERSION_SSL, "OpenSSL/3.0.19",
       with_https, ""},
      {"oldest", "7.74.0", 0x074a00, CURL_VERSION_SSL, "OpenSSL/1.1.1w",
       with_https, ""},
      {"fork", "8.5.0", 0x080500, CURL_VERSION_SSL, "LibreSSL/3.8.2",
       with_https, ""},
      {"several", "8.5.0", 0x080500, CURL_VERSION_SSL,
       "(GnuTLS/3.8.3) OpenSSL/3.0.13", with_https, ""},
      {"too old", "7.73.0", 0x074900, CURL_VERSION_SSL, "OpenSSL/1.1.1k",
       with_https, needed + "7.73.0 with OpenSSL/1.1.1k"},
      {"other TLS", "8.5.0", 0x080500, CURL_VERSION_SSL, "GnuTLS/3.8.3",
       with_https, needed + "8.5.0 with GnuTLS/3.8.3"},
      {"no TLS", "8.5.0", 0x080500, CURL_VERSION_LIBZ, nullptr, http_only,
       needed + "8.5.0 without TLS"},
      {"no HTTPS", "8.5.0", 0x080500, CURL_VERSION_SSL, "OpenSSL/3.0.13",
       http_only, needed + "8.5.0 with OpenSSL/3.0.13 but without HTTPS"},
      {"no version text", nullptr, 0x074600, 0, nullptr, nullptr,
       needed + "7.70.0 without TLS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The braces zero every field that is not set below.
    curl_version_info_data info{};
    info.age = CURLVERSION_NOW;
    info.version = c.version;
    info.version_num = c.version_num;
    info.features = c.features;
    info.ssl_version = c.ssl_version;
    info.protocols = c.protocols;
    EXPECT_EQ(CheckCurl(info).message(), c.want);
  }
}

TEST(CurlApi, LoadsOnceForAllThreads) {
  constexpr int kThreads = 8;
  // Sized before any thread starts, so each thread writes its own element and the vector never
  // reallocates; no lock is needed.
  std::vector<const base::Result<CurlApi>*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // `i` is captured by value because the loop changes it while earlier threads may still be
    // running.
    threads.emplace_back([&seen, i] { seen[i] = &Curl(); });
  }
  // Joining makes the threads' writes visible here, and must come before an assertion can leave
  // the test, since destroying a joinable thread ends the process.
  for (std::thread& thread : threads) {
    thread.join();
  }
  ASSERT_TRUE(*seen[0]) << seen[0]->error().message();
  for (const auto* result : seen) {
    // Addresses are compared, not contents: equal ones show that all callers share a single
    // result.
    EXPECT_EQ(result, seen[0]);
  }
}

}  // namespace
}  // namespace http
