#include "plugin/app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plugin {
namespace {

TEST(ParseVersion, TakesFirstThreePartsOrZeros) {
  struct Case {
    const char* text;
    Version want;
  };
  const Case cases[] = {
      {"1.0.1", {1, 0, 1}},
      {"1.0", {0, 0, 0}},
      {"1.x.3", {1, 0, 3}},
      {"2.1.0.7", {2, 1, 0}},
      {"", {0, 0, 0}},
      {"6.7.0", {6, 7, 0}},
      {"1..2", {1, 0, 2}},
      {"-1.+2.3", {-1, 0, 3}},
      {"99999999999999999999.1.1", {0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseVersion(c.text), c.want);
  }
}

TEST(WillReachService, OnlyForCommandsThatAskAService) {
  StartUp();
  struct Case {
    std::vector<std::string> words;
    bool want;
  };
  const Case cases[] = {
      {{"logging", "status"}, true},
      {{"logging", "status", "-s", "2017-01-01"}, true},
      {{"logging", "session", "list"}, true},
      {{"logging", "quota", "usage"}, true},
      {{"logging", "download", "--", "-h"}, true},
      {{"logging"}, false},
      {{"SendMetadata"}, false},
      {{"logging", "help"}, false},
      {{"logging", "help", "status"}, false},
      {{"logging", "status", "--help"}, false},
      {{"logging", "status", "-h"}, false},
      {{"logging", "session"}, false},
      {{"logging", "session", "nonesuch"}, false},
      {{"logging", "nonesuch"}, false},
      {{"logging", "--version"}, false},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& word : c.words) {
      joined += word + " ";
    }
    SCOPED_TRACE(joined);
    EXPECT_EQ(WillReachService(c.words), c.want);
  }
}

}  // namespace
}  // namespace plugin
