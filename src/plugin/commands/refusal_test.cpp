/*
 * Runs `RefusalText` over a table of status and body pairs; no HTTP exchange is involved, so
 * reading the body in `Refusal` is not exercised here.
 */
#include "plugin/commands/refusal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace plugin {
namespace {

TEST(Refusal, NamesTheStatusAndTheServicesReason) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string want;
  };
  // Both are longer than the limit of 200, so the cut shows. The accented case starts with a
  // character of two bytes: it counts once, leaving room for 199 of the 250 that follow, 201 bytes
  // in all.
  const std::string long_line(300, 'x');
  const std::string accented(250, 'y');
  const Case cases[] = {
      {"message member", 400,
       R"({"message":"retention must be 1 to 3650 days","code":7})",
       "Bad Request: retention must be 1 to 3650 days"},
      {"message member, first line", 403, "{\"message\":\" no role\\nat all\"}",
       "Forbidden: no role"},
      {"object without message", 500, R"({"error":"boom"})",
       R"(Internal Server Error: {"error":"boom"})"},
      {"message of another type", 500, R"({"message":5})",
       R"(Internal Server Error: {"message":5})"},
      {"plain text, first line", 502, "upstream down\r\n<html>\n",
       "Bad Gateway: upstream down"},
      {"empty body", 404, "", "Not Found"},
      {"blank body", 404, " \n\n", "Not Found"},
      {"code without text", 599, "later", "599: later"},
      {"long line cut", 400, long_line,
       "Bad Request: " + long_line.substr(0, 200)},
      {"cut counts characters", 400, "\xc3\xa9" + accented,
       "Bad Request: \xc3\xa9" + accented.substr(0, 199)},
      {"control characters kept for the writer to escape", 400,
       "bad \x1b[31mred", "Bad Request: bad \x1b[31mred"},
  };
  for (const Case& c : cases) {
    // Names the failing row, as one test covers them all.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RefusalText(c.status, c.body), c.want);
  }
}

}  // namespace
}  // namespace plugin
