/*
 * Checks how the getters choose between the environment and the host, using a fake connection that
 * counts the calls it gets. The call counts show whether a value came from the cache, and reading
 * the variables back shows what was stored. The environment, the connection slot and the debug
 * flag belong to the whole process, so the fixture resets them around each test.
 */
#include "plugin/target.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace plugin {
namespace {

struct FakeHost : CliConnection {
  std::string api = "https://api.example.com";
  bool has_api = true;
  bool fail = false;
  std::map<std::string, int> calls;

  // Counts the call before failing, so failed attempts show up in `calls` too. The keys are the
  // strings passed in here, such as "GetCurrentOrg", not always the method names.
  base::Result<std::string> answer(const char* what, std::string value) {
    ++calls[what];
    if (fail) {
      return base::Fail("host went away");
    }
    return value;
  }
  base::Result<std::string> AccessToken() override {
    return answer("AccessToken", "bearer abc");
  }
  base::Result<std::string> ApiEndpoint() override {
    return answer("ApiEndpoint", api);
  }
  base::Result<std::string> GetCurrentOrgGuid() override {
    return answer("GetCurrentOrg", "org-1");
  }
  base::Result<std::string> GetCurrentSpaceGuid() override {
    return answer("GetCurrentSpace", "space-1");
  }
  base::Result<bool> HasAPIEndpoint() override {
    ++calls["HasAPIEndpoint"];
    if (fail) {
      return base::Fail("host went away");
    }
    return has_api;
  }
};

class TargetTest : public ::testing::Test {
 protected:
  // The getters store answers in the environment, so without this clearing a value cached by one
  // test would answer in the next.
  void SetUp() override {
    for (const char* name : {"LOGGING_ENDPOINT", "LOGGING_TOKEN", "LOGGING_ORG",
                             "LOGGING_SPACE", "LOGGING_DEBUG"}) {
      ::unsetenv(name);
    }
    auto host = std::make_unique<FakeHost>();
    // Ownership moves to the slot on the next line; this raw pointer stays valid only until
    // SetMainCliConnection is called again.
    host_ = host.get();
    SetMainCliConnection(std::move(host));
  }
  void TearDown() override {
    SetMainCliConnection(nullptr);
    // Debugging is read once and kept; later tests start without it.
    ::unsetenv("LOGGING_DEBUG");
    CheckDebuging();
  }

  // "<unset>" keeps a missing variable apart from one stored as empty text.
  static std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "<unset>" : value;
  }

  FakeHost* host_ = nullptr;
};

TEST_F(TargetTest, EnvironmentOverridesHost) {
  ::setenv("LOGGING_TOKEN", "mine", 1);
  ::setenv("LOGGING_SPACE", "space-x", 1);
  EXPECT_EQ(GetToken(), "mine");
  EXPECT_EQ(GetSpaceGuid(), "space-x");
  EXPECT_TRUE(host_->calls.empty());
}

TEST_F(TargetTest, HostAnswersAreCachedInTheEnvironment) {
  EXPECT_EQ(GetToken(), "bearer abc");
  EXPECT_EQ(GetToken(), "bearer abc");
  EXPECT_EQ(GetSpaceGuid(), "space-1");
  EXPECT_EQ(GetOrgGuid(), "org-1");
  EXPECT_EQ(GetEndpoint(), "https://logging.example.com");
  EXPECT_EQ(GetEndpoint(), "https://logging.example.com");
  EXPECT_EQ(host_->calls["AccessToken"], 1);
  // Two GetEndpoint calls but one query: the second returns from the environment before it reaches
  // the host.
  EXPECT_EQ(host_->calls["HasAPIEndpoint"], 1);
  EXPECT_EQ(host_->calls["ApiEndpoint"], 1);
  EXPECT_EQ(env("LOGGING_TOKEN"), "bearer abc");
  EXPECT_EQ(env("LOGGING_SPACE"), "space-1");
  EXPECT_EQ(env("LOGGING_ORG"), "org-1");
}

TEST_F(TargetTest, FailuresGiveEmptyTextAndStoreNothing) {
  host_->fail = true;
  EXPECT_EQ(GetToken(), "");
  EXPECT_EQ(GetSpaceGuid(), "");
  EXPECT_EQ(GetEndpoint(), "");
  EXPECT_EQ(env("LOGGING_TOKEN"), "<unset>");
  EXPECT_EQ(env("LOGGING_ENDPOINT"), "<unset>");

  host_->fail = false;
  host_->has_api = false;
  EXPECT_EQ(GetEndpoint(), "");
  // Covers both attempts above: neither the failed HasAPIEndpoint nor its "no" may lead on to
  // ApiEndpoint.
  EXPECT_EQ(host_->calls["ApiEndpoint"], 0);
  EXPECT_EQ(env("LOGGING_ENDPOINT"), "<unset>");
}

TEST_F(TargetTest, WithoutConnectionOnlyTheEnvironmentAnswers) {
  // Destroys the fake, so `host_` must not be used from here on.
  SetMainCliConnection(nullptr);
  EXPECT_EQ(GetEndpoint(), "");
  ::setenv("LOGGING_ENDPOINT", "https://x", 1);
  EXPECT_EQ(GetEndpoint(), "https://x");
}

TEST_F(TargetTest, EndpointRewritesFirstApiLabelAndRegion) {
  struct Case {
    const char* api;
    const char* want;
  };
  const Case cases[] = {
      {"https://api.example.com", "https://logging.example.com"},
      {"https://api.api.example.com", "https://logging.api.example.com"},
      {"https://cloud.example.com", "https://cloud.example.com"},
      {"https://api.eu-fr2.example.com",
       "https://logging.private.eu-fr2.example.com"},
  };
  // Each round clears LOGGING_ENDPOINT, or the endpoint cached by the previous case would be
  // returned in place of a new one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.api);
    ::unsetenv("LOGGING_ENDPOINT");
    host_->api = c.api;
    EXPECT_EQ(GetEndpoint(), c.want);
  }
}

TEST_F(TargetTest, DebuggingOnlyForTrueOrOne) {
  struct Case {
    const char* value;
    bool want;
  };
  const Case cases[] = {{"true", true}, {"1", true},   {"True", false},
                        {"yes", false}, {"01", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ::setenv("LOGGING_DEBUG", c.value, 1);
    CheckDebuging();
    EXPECT_EQ(Debugging(), c.want);
  }
  ::setenv("LOGGING_DEBUG", "1", 1);
  CheckDebuging();
  ::setenv("LOGGING_DEBUG", "0", 1);
  // The variable now says "0", but CheckDebuging has not run since it said "1", so the flag keeps
  // its old value.
  EXPECT_TRUE(Debugging());
}

}  // namespace
}  // namespace plugin
