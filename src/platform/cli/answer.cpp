/*
 * Takes a typed answer from a stream byte by byte and decides whether it means yes.
 */
#include "platform/cli/answer.hpp"

namespace cli {

std::string ReadWord(std::istream& in, std::size_t limit) {
  std::string word;
  std::istream::int_type c = in.get();
  while (c == ' ' || c == '\t') {
    c = in.get();
  }
  while (c != std::istream::traits_type::eof() && c != ' ' && c != '\t' &&
         c != '\r' && c != '\n') {
    word += std::istream::traits_type::to_char_type(c);
    // Tested after appending, so a limit of 3 ends with 4 bytes.
    if (word.size() > limit) {
      break;
    }
    c = in.get();
  }
  return word;
}

bool Confirms(const std::string& word) {
  return word == "y" || word == "yes";
}

}  // namespace cli
