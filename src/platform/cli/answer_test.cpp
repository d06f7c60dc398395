/*
 * Checks both the word that is read and what stays unread in the stream, since a later question
 * would continue from there, and then which words count as consent.
 */
#include "platform/cli/answer.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace cli {
namespace {

TEST(ReadWord, TakesTheFirstWordOfTheLine) {
  // `rest` shows that just one ending byte is consumed: after "yes\r\n" the line feed remains. A
  // UTF-8 no-break space does not end a word.
  const struct {
    const char* input;
    const char* word;
    const char* rest;
  } cases[] = {
      {"yes\n", "yes", ""},
      {"y", "y", ""},
      {"  \t yes please\n", "yes", "please\n"},
      {"yes\tplease", "yes", "please"},
      {"yes\r\n", "yes", "\n"},
      {"\n", "", ""},
      {"\nyes\n", "", "yes\n"},
      {"\r\n", "", "\n"},
      {"   \n", "", ""},
      {"", "", ""},
      {"   ", "", ""},
      {"Y\n", "Y", ""},
      {"n\nyes\n", "n", "yes\n"},
      {"ja\xc2\xa0sure", "ja\xc2\xa0sure", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    EXPECT_EQ(ReadWord(in), c.word);
    // Reads the stream's buffer directly, which works even after ReadWord has hit the end of the
    // input.
    std::string rest((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(ReadWord, StopsReadingAWordPastTheLimit) {
  std::istringstream in("yesyesyes more");
  EXPECT_EQ(ReadWord(in, 3), "yesy");
  // Four bytes are gone, so the fifth comes next.
  EXPECT_EQ(in.get(), 'e');
}

TEST(Confirms, AcceptsOnlyLowerCaseYOrYes) {
  for (const char* yes : {"y", "yes"}) {
    EXPECT_TRUE(Confirms(yes)) << yes;
  }
  for (const char* no :
       {"", "Y", "YES", "Yes", "n", "no", "yess", "ye", " y"}) {
    EXPECT_FALSE(Confirms(no)) << no;
  }
}

}  // namespace
}  // namespace cli
