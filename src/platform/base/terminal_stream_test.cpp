/*
 * Checks that the same outside text is unchanged on an unmarked stream and escaped on a marked
 * one, and that a mark can be withdrawn.
 */
#include "platform/base/terminal_stream.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace base {
namespace {

TEST(OutsideText, IsEscapedOnlyOnAStreamMarkedAsTerminal) {
  const std::string_view reply = "\x1b]0;owned\a\x1b[1mbold\x1b[0m\r\n\rX";
  std::ostringstream pipe;
  pipe << OutsideText{reply};
  EXPECT_EQ(pipe.str(), reply);

  std::ostringstream terminal;
  MarkTerminal(terminal, true);
  // The program's own carriage return goes through the plain operator and stays raw.
  terminal << "own \r" << OutsideText{reply};
  EXPECT_EQ(terminal.str(), "own \r\\x1b]0;owned\\a\x1b[1mbold\x1b[0m\r\n\\rX");

  MarkTerminal(terminal, false);
  EXPECT_FALSE(IsTerminal(terminal));
}

}  // namespace
}  // namespace base
