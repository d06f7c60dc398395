#include "platform/http/curl_api.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace http {
namespace {

TEST(CurlApi, ResolvesEveryFunction) {
  auto curl = LoadCurl("libcurl.so.4");
  ASSERT_TRUE(curl) << curl.error().message();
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
      reinterpret_cast<const void*>(curl->url_strerror),
  };
  static_assert(sizeof entries / sizeof entries[0] ==
                    sizeof(CurlApi) / sizeof(void (*)()),
                "every entry of the table is checked");
  for (std::size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i) {
    EXPECT_NE(entries[i], nullptr) << "entry " << i;
  }
  // The table is usable, not just filled in.
  EXPECT_STREQ(curl->easy_strerror(CURLE_OK), "No error");
}

TEST(CurlApi, FailsWithReasonWhenLibraryOrFunctionIsMissing) {
  struct Case {
    const char* library;
    const char* reason_part;
  };
  const Case cases[] = {
      {"liblazy-absent.so.9", "liblazy-absent.so.9"},
      // Present, but not libcurl: the first function is missing.
      {"libz.so.1", "curl_global_init"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    auto curl = LoadCurl(c.library);
    ASSERT_FALSE(curl);
    const std::string& message = curl.error().message();
    EXPECT_EQ(message.rfind(std::string("cannot load ") + c.library + ": ", 0),
              0u)
        << message;
    EXPECT_NE(message.find(c.reason_part), std::string::npos) << message;
  }
}

TEST(CurlApi, LoadsOnceForAllThreads) {
  constexpr int kThreads = 8;
  std::vector<const base::Result<CurlApi>*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &Curl(); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  ASSERT_TRUE(*seen[0]) << seen[0]->error().message();
  for (const auto* result : seen) {
    EXPECT_EQ(result, seen[0]);
  }
}

}  // namespace
}  // namespace http
