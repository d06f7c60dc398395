/*
 * Checks JSON syntax with a state machine fed one byte at a time, without building any values.
 * Check passes each byte to step, which moves state_ on and, at brackets, pushes to or pops from
 * parse_, the stack of open containers. The top of that stack decides what may follow a finished
 * value. The first call to fail fills error_, and a non-empty error_ is what makes Check stop. A
 * Scanner is good for one text only, since nothing resets its state, so checkJsonSyntax makes a
 * new one for each call.
 */
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/format.hpp"
#include "platform/base/json_internal.hpp"
#include "platform/base/utf8.hpp"

namespace base {
namespace {

// Go refuses deeper input; so do we, which also bounds our own stacks.
constexpr std::size_t kMaxNestingDepth = 10000;

// The byte as Go's syntax errors show it: in single quotes, escaped, and
// read as the character with that code (0xff shows as ÿ).
std::string quoteChar(unsigned char c) {
  // The two quote characters are handled by hand because Quote escapes for double quotes, while
  // the message uses single ones: here ' needs the backslash and " does not.
  if (c == '\'') {
    return R"('\'')";
  }
  if (c == '"') {
    return R"('"')";
  }
  std::string rune;
  AppendRune(rune, c);
  std::string quoted = Quote(rune);
  // Swaps the outer double quotes for single ones and keeps the escaped middle.
  return "'" + quoted.substr(1, quoted.size() - 2) + "'";
}

// A byte-at-a-time syntax checker with the states of Go's scanner, so
// that the first error found and its wording are the same.
class Scanner {
 public:
  Error Check(std::string_view data) {
    for (char ch : data) {
      step(static_cast<unsigned char>(ch));
      if (!error_.empty()) {
        return Error(error_);
      }
    }
    // Already set when the text ends with the bracket that closes the outermost container, or with
    // whitespace after a finished value.
    if (end_top_) {
      return Error();
    }
    // A number or literal has no closing mark, so a space is fed in to end it: for 12 it leads
    // from k1 through k0 and kEndValue to kEndTop. It is also why a text cut off at "tru" is
    // reported as an invalid ' '.
    step(' ');
    if (end_top_) {
      return Error();
    }
    // The space was acceptable but the value is still open, as in an empty text, an unclosed
    // string or an object without its closing brace.
    if (error_.empty()) {
      error_ = "unexpected end of JSON input";
    }
    return Error(error_);
  }

 private:
  enum class State {
    kBeginValue,
    kBeginValueOrEmpty,
    kBeginStringOrEmpty,
    kBeginString,
    kEndValue,
    kEndTop,
    kInString,
    kInStringEsc,
    kInStringEscU,
    kInStringEscU1,
    kInStringEscU12,
    kInStringEscU123,
    kNeg,
    k1,
    k0,
    kDot,
    kDot0,
    kE,
    kESign,
    kE0,
    kLiteral,
    kError,
  };
  enum class Parse { kObjectKey, kObjectValue, kArrayValue };

  // The message must never be empty, because Check takes an empty error_ to mean that all is well.
  void fail(unsigned char c, std::string_view context) {
    state_ = State::kError;
    error_ = "invalid character " + quoteChar(c) + " " + std::string(context);
  }

  // Opens a container. The new entry is counted before the test, so 10000 open containers pass and
  // the bracket that opens number 10001 is the one reported.
  void push(unsigned char c, Parse parse, State next) {
    parse_.push_back(parse);
    if (parse_.size() <= kMaxNestingDepth) {
      state_ = next;
    } else {
      fail(c, "exceeded max depth");
    }
  }

  // Closing the outermost container ends the text's value at once; an inner one counts as a
  // finished value of the container around it.
  void pop() {
    parse_.pop_back();
    if (parse_.empty()) {
      state_ = State::kEndTop;
      end_top_ = true;
    } else {
      state_ = State::kEndValue;
    }
  }

  void step(unsigned char c);

  State state_ = State::kBeginValue;
  std::vector<Parse> parse_;
  // Both views point at string constants, so they stay valid between steps.
  std::string_view literal_;  // the rest of true/false/null still expected
  std::string_view literal_name_;
  bool end_top_ = false;
  std::string error_;
};

// Returning means that the byte has been used up; continuing the loop hands the same byte to the
// new state. A number needs the second way, as only the byte after it shows that it has ended: in
// [1] the bracket passes through k1, k0 and kEndValue before it closes the list.
void Scanner::step(unsigned char c) {
  for (;;) {
    switch (state_) {
      case State::kBeginValueOrEmpty:
        if (isSpace(c)) {
          return;
        }
        // An immediate ] is accepted only in this state, right after the opening bracket. After a
        // comma the state is kBeginValue, which refuses it, so [1,] fails.
        if (c == ']') {
          state_ = State::kEndValue;
          continue;
        }
        state_ = State::kBeginValue;
        continue;
      case State::kBeginValue:
        if (isSpace(c)) {
          return;
        }
        switch (c) {
          case '{':
            push(c, Parse::kObjectKey, State::kBeginStringOrEmpty);
            return;
          case '[':
            push(c, Parse::kArrayValue, State::kBeginValueOrEmpty);
            return;
          case '"':
            state_ = State::kInString;
            return;
          case '-':
            state_ = State::kNeg;
            return;
          case '0':
            state_ = State::k0;
            return;
          case 't':
            literal_ = "rue";
            literal_name_ = "true";
            state_ = State::kLiteral;
            return;
          case 'f':
            literal_ = "alse";
            literal_name_ = "false";
            state_ = State::kLiteral;
            return;
          case 'n':
            literal_ = "ull";
            literal_name_ = "null";
            state_ = State::kLiteral;
            return;
          default:
            if (c >= '1' && c <= '9') {
              state_ = State::k1;
              return;
            }
            fail(c, "looking for beginning of value");
            return;
        }
      case State::kBeginStringOrEmpty:
        if (isSpace(c)) {
          return;
        }
        if (c == '}') {
          // kEndValue accepts } only while a member's value is expected to have ended, so the
          // empty object is marked that way first.
          parse_.back() = Parse::kObjectValue;
          state_ = State::kEndValue;
          continue;
        }
        state_ = State::kBeginString;
        continue;
      case State::kBeginString:
        if (isSpace(c)) {
          return;
        }
        if (c == '"') {
          state_ = State::kInString;
          return;
        }
        fail(c, "looking for beginning of object key string");
        return;
      case State::kEndValue:
        // No container is open, so a scalar at the top level has just ended, and only whitespace
        // may follow.
        if (parse_.empty()) {
          state_ = State::kEndTop;
          end_top_ = true;
          continue;
        }
        if (isSpace(c)) {
          return;
        }
        switch (parse_.back()) {
          // The string that has just ended was a key, so the colon turns the entry over to its
          // value; the comma further down turns it back.
          case Parse::kObjectKey:
            if (c == ':') {
              parse_.back() = Parse::kObjectValue;
              state_ = State::kBeginValue;
              return;
            }
            fail(c, "after object key");
            return;
          case Parse::kObjectValue:
            if (c == ',') {
              parse_.back() = Parse::kObjectKey;
              state_ = State::kBeginString;
              return;
            }
            if (c == '}') {
              pop();
              return;
            }
            fail(c, "after object key:value pair");
            return;
          case Parse::kArrayValue:
            if (c == ',') {
              state_ = State::kBeginValue;
              return;
            }
            if (c == ']') {
              pop();
              return;
            }
            fail(c, "after array element");
            return;
        }
        return;
      case State::kEndTop:
        if (!isSpace(c)) {
          fail(c, "after top-level value");
        }
        return;
      case State::kInString:
        if (c == '"') {
          state_ = State::kEndValue;
        } else if (c == '\\') {
          // Only control bytes are refused. Bytes from 0x80 up pass unchecked, so invalid UTF-8 is
          // no syntax error and is left for the builder to repair.
          state_ = State::kInStringEsc;
        } else if (c < 0x20) {
          fail(c, "in string literal");
        }
        return;
      case State::kInStringEsc:
        switch (c) {
          case 'b':
          case 'f':
          case 'n':
          case 'r':
          case 't':
          case '\\':
          case '/':
          case '"':
            state_ = State::kInString;
            return;
          case 'u':
            state_ = State::kInStringEscU;
            return;
          default:
            fail(c, "in string escape code");
            return;
        }
      case State::kInStringEscU:
      case State::kInStringEscU1:
      case State::kInStringEscU12:
      case State::kInStringEscU123:
        if (!isHex(c)) {
          fail(c, "in \\u hexadecimal character escape");
          return;
        }
        state_ = state_ == State::kInStringEscU     ? State::kInStringEscU1
                 : state_ == State::kInStringEscU1  ? State::kInStringEscU12
                 : state_ == State::kInStringEscU12 ? State::kInStringEscU123
                                                    : State::kInString;
        return;
      case State::kNeg:
        if (c == '0') {
          state_ = State::k0;
          return;
        }
        if (c >= '1' && c <= '9') {
          state_ = State::k1;
          return;
        }
        fail(c, "in numeric literal");
        return;
      case State::k1:
        if (isDigit(c)) {
          return;
        }
        // From here on a number starting with 1 to 9 goes on like one starting with 0: a point, an
        // exponent or the end.
        state_ = State::k0;
        continue;
      case State::k0:
        if (c == '.') {
          state_ = State::kDot;
          return;
        }
        if (c == 'e' || c == 'E') {
          state_ = State::kE;
          return;
        }
        // A digit after a leading 0 ends the number, so 01 is reported as a stray '1' after the
        // top-level value.
        state_ = State::kEndValue;
        continue;
      case State::kDot:
        if (isDigit(c)) {
          state_ = State::kDot0;
          return;
        }
        fail(c, "after decimal point in numeric literal");
        return;
      case State::kDot0:
        if (isDigit(c)) {
          return;
        }
        if (c == 'e' || c == 'E') {
          state_ = State::kE;
          return;
        }
        state_ = State::kEndValue;
        continue;
      case State::kE:
        if (c == '+' || c == '-') {
          state_ = State::kESign;
          return;
        }
        // The sign is optional, but kESign insists on a digit, so both 1e and 1e+ are refused.
        state_ = State::kESign;
        continue;
      case State::kESign:
        if (isDigit(c)) {
          state_ = State::kE0;
          return;
        }
        fail(c, "in exponent of numeric literal");
        return;
      case State::kE0:
        if (isDigit(c)) {
          return;
        }
        state_ = State::kEndValue;
        continue;
      case State::kLiteral:
        // For nulx, "ull" has shrunk to "l" when the x arrives, so the message names 'l' as the
        // expected byte.
        if (c != static_cast<unsigned char>(literal_.front())) {
          fail(c, "in literal " + std::string(literal_name_) + " (expecting " +
                      quoteChar(static_cast<unsigned char>(literal_.front())) +
                      ")");
          return;
        }
        literal_.remove_prefix(1);
        if (literal_.empty()) {
          state_ = State::kEndValue;
        }
        return;
      case State::kError:
        return;
    }
  }
}

}  // namespace

Error checkJsonSyntax(std::string_view data) {
  Scanner scanner;
  return scanner.Check(data);
}

}  // namespace base
