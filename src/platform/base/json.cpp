#include "platform/base/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/format.hpp"
#include "platform/base/utf8.hpp"

namespace base {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kHex = "0123456789abcdef";

// Go refuses deeper input; so do we, which also bounds our own stacks.
constexpr std::size_t kMaxNestingDepth = 10000;

bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

bool isHex(unsigned char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The byte as Go's syntax errors show it: in single quotes, escaped, and
// read as the character with that code (0xff shows as ÿ).
std::string quoteChar(unsigned char c) {
  if (c == '\'') {
    return R"('\'')";
  }
  if (c == '"') {
    return R"('"')";
  }
  std::string rune;
  AppendRune(rune, c);
  std::string quoted = Quote(rune);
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
    if (end_top_) {
      return Error();
    }
    step(' ');
    if (end_top_) {
      return Error();
    }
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

  void fail(unsigned char c, std::string_view context) {
    state_ = State::kError;
    error_ = "invalid character " + quoteChar(c) + " " + std::string(context);
  }

  void push(unsigned char c, Parse parse, State next) {
    parse_.push_back(parse);
    if (parse_.size() <= kMaxNestingDepth) {
      state_ = next;
    } else {
      fail(c, "exceeded max depth");
    }
  }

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
  std::string_view literal_;  // the rest of true/false/null still expected
  std::string_view literal_name_;
  bool end_top_ = false;
  std::string error_;
};

void Scanner::step(unsigned char c) {
  for (;;) {
    switch (state_) {
      case State::kBeginValueOrEmpty:
        if (isSpace(c)) {
          return;
        }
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
        if (parse_.empty()) {
          state_ = State::kEndTop;
          end_top_ = true;
          continue;
        }
        if (isSpace(c)) {
          return;
        }
        switch (parse_.back()) {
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

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return c - 'A' + 10;
}

// Reads \uXXXX at `s` (already checked by the scanner), or -1.
int readU4(std::string_view s) {
  if (s.size() < 6 || s[0] != '\\' || s[1] != 'u') {
    return -1;
  }
  int r = 0;
  for (int i = 2; i < 6; ++i) {
    if (!isHex(static_cast<unsigned char>(s[static_cast<std::size_t>(i)]))) {
      return -1;
    }
    r = r * 16 + hexValue(s[static_cast<std::size_t>(i)]);
  }
  return r;
}

// Builds values from input the scanner has accepted.
class Builder {
 public:
  explicit Builder(std::string_view data) : data_(data) {}

  Error Build(Json& out) {
    std::vector<Json*> stack;
    Json* slot = &out;
    for (;;) {
      slot = value(*slot, stack);
      if (slot != nullptr) {
        continue;  // entered a container; fill its first member
      }
      // Close finished containers and find the next slot.
      for (;;) {
        if (stack.empty()) {
          return first_error_;
        }
        skipSpace();
        const char c = data_[pos_++];
        Json& container = *stack.back();
        if (c == ',') {
          if (container.is_object()) {
            slot = &keySlot(container);
          } else {
            container.push_back(nullptr);
            slot = &container.back();
          }
          break;
        }
        stack.pop_back();  // '}' or ']'
      }
    }
  }

 private:
  void skipSpace() {
    while (pos_ < data_.size() &&
           isSpace(static_cast<unsigned char>(data_[pos_]))) {
      ++pos_;
    }
  }

  Json& keySlot(Json& object) {
    skipSpace();
    std::string key = string();
    skipSpace();
    ++pos_;  // ':'
    Json& slot = object[key];
    slot = nullptr;  // a repeated key takes the later value
    return slot;
  }

  // Reads the value at `pos_` into `slot`. For a non-empty container it
  // returns the slot of its first member instead of reading it, so nesting
  // never deepens our own stack.
  Json* value(Json& slot, std::vector<Json*>& stack) {
    skipSpace();
    const char c = data_[pos_];
    switch (c) {
      case '{':
        ++pos_;
        slot = Json::object();
        skipSpace();
        if (data_[pos_] == '}') {
          ++pos_;
          return nullptr;
        }
        stack.push_back(&slot);
        return &keySlot(slot);
      case '[':
        ++pos_;
        slot = Json::array();
        skipSpace();
        if (data_[pos_] == ']') {
          ++pos_;
          return nullptr;
        }
        stack.push_back(&slot);
        slot.push_back(nullptr);
        return &slot.back();
      case '"':
        slot = string();
        return nullptr;
      case 't':
        pos_ += 4;
        slot = true;
        return nullptr;
      case 'f':
        pos_ += 5;
        slot = false;
        return nullptr;
      case 'n':
        pos_ += 4;
        slot = nullptr;
        return nullptr;
      default:
        number(slot);
        return nullptr;
    }
  }

  void number(Json& slot) {
    const std::size_t start = pos_;
    while (pos_ < data_.size() &&
           (isDigit(static_cast<unsigned char>(data_[pos_])) ||
            data_[pos_] == '-' || data_[pos_] == '+' || data_[pos_] == '.' ||
            data_[pos_] == 'e' || data_[pos_] == 'E')) {
      ++pos_;
    }
    const std::string_view text = data_.substr(start, pos_ - start);
    double value = 0;
    const auto r =
        std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
      if (overflows(text)) {
        if (!first_error_) {
          first_error_ =
              Error("json: cannot unmarshal number " + std::string(text) +
                    " into Go value of type float64");
        }
        slot = nullptr;
        return;
      }
      value = text.front() == '-' ? -0.0 : 0.0;
    }
    slot = value;
  }

  // Whether a number the parser could not hold is too large (rather than
  // too close to zero): the decimal exponent of its first significant digit.
  static bool overflows(std::string_view text) {
    std::int64_t magnitude = 0;  // digits before the point, after leading 0s
    std::int64_t leading_fraction_zeros = 0;
    bool seen_nonzero = false;
    bool in_fraction = false;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
      ++i;
    }
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
      if (text[i] == '.') {
        in_fraction = true;
      } else if (text[i] != '0') {
        seen_nonzero = true;
        if (!in_fraction) {
          ++magnitude;
        }
      } else if (seen_nonzero && !in_fraction) {
        ++magnitude;
      } else if (!seen_nonzero && in_fraction) {
        ++leading_fraction_zeros;
      }
    }
    if (!seen_nonzero) {
      return false;  // zero in any notation
    }
    std::int64_t exponent = 0;
    if (i < text.size()) {
      ++i;
      bool negative = false;
      if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
      }
      for (; i < text.size(); ++i) {
        if (exponent < 100000000) {
          exponent = exponent * 10 + (text[i] - '0');
        }
      }
      if (negative) {
        exponent = -exponent;
      }
    }
    const std::int64_t decimal_exponent =
        magnitude > 0 ? magnitude + exponent
                      : exponent - leading_fraction_zeros;
    return decimal_exponent > 0;
  }

  // Reads a string literal at `pos_`, with Go's repairs.
  std::string string() {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      const char c = data_[pos_];
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        const char e = data_[pos_ + 1];
        switch (e) {
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            auto r = static_cast<char32_t>(readU4(data_.substr(pos_)));
            pos_ += 6;
            if (r >= 0xD800 && r < 0xE000) {
              const int low = readU4(data_.substr(pos_));
              if (r < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
                r = 0x10000 + ((r - 0xD800) << 10) +
                    (static_cast<char32_t>(low) - 0xDC00);
                pos_ += 6;
              } else {
                r = kRuneError;
              }
            }
            AppendRune(out, r);
            continue;
          }
          default:  // '"', '\\', '/'
            out += e;
        }
        pos_ += 2;
        continue;
      }
      const DecodedRune d = DecodeRune(data_.substr(pos_));
      if (d.rune == kRuneError && d.size == 1) {
        AppendRune(out, kRuneError);
      } else {
        out.append(data_.substr(pos_, static_cast<std::size_t>(d.size)));
      }
      pos_ += static_cast<std::size_t>(d.size);
    }
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  Error first_error_;
};

void appendString(std::string& out, std::string_view s) {
  out += '"';
  std::size_t start = 0;
  std::size_t i = 0;
  const auto flush = [&] { out.append(s.substr(start, i - start)); };
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b >= 0x20 && b != '"' && b != '\\' && b != '<' && b != '>' &&
          b != '&') {
        ++i;
        continue;
      }
      flush();
      out += '\\';
      switch (b) {
        case '\\':
        case '"':
          out += static_cast<char>(b);
          break;
        case '\n':
          out += 'n';
          break;
        case '\r':
          out += 'r';
          break;
        case '\t':
          out += 't';
          break;
        default:
          out += "u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
      }
      start = ++i;
      continue;
    }
    const DecodedRune d = DecodeRune(s.substr(i));
    if (d.rune == kRuneError && d.size == 1) {
      flush();
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    if (d.rune == 0x2028 || d.rune == 0x2029) {
      flush();
      out += "\\u202";
      out += kHex[d.rune & 0xF];
      i += static_cast<std::size_t>(d.size);
      start = i;
      continue;
    }
    i += static_cast<std::size_t>(d.size);
  }
  flush();
  out += '"';
}

double numberOf(const Json& value) {
  if (value.is_number_unsigned()) {
    return static_cast<double>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) {
    return static_cast<double>(value.get<std::int64_t>());
  }
  return value.get<double>();
}

bool appendNumber(std::string& out, double f) {
  if (!std::isfinite(f)) {
    return false;
  }
  const double abs = std::fabs(f);
  const char fmt = (abs != 0 && (abs < 1e-6 || abs >= 1e21)) ? 'e' : 'f';
  std::string text = FormatFloat(f, fmt, -1);
  if (fmt == 'e') {
    // e-07 becomes e-7, as in Go; positive exponents here have two digits.
    const std::size_t n = text.size();
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' &&
        text[n - 2] == '0') {
      text.erase(n - 2, 1);
    }
  }
  out += text;
  return true;
}

// Walks `root` depth first without recursion, so nesting depth costs heap,
// not stack. The visitor sees open/close of containers, each member key or
// element index before its value, and the scalars.
template <typename Visitor>
bool walk(const Json& root, Visitor& visitor) {
  struct Frame {
    const Json* node;
    Json::const_iterator it;
    std::size_t index;
  };
  std::vector<Frame> stack;
  const auto enter = [&](const Json& node) {
    if (node.is_object() || node.is_array()) {
      visitor.open(node);
      stack.push_back(Frame{&node, node.cbegin(), 0});
      return true;
    }
    return visitor.scalar(node);
  };
  if (!enter(root)) {
    return false;
  }
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.it == frame.node->cend()) {
      visitor.close(*frame.node);
      stack.pop_back();
      continue;
    }
    const Json& child = *frame.it;
    if (frame.node->is_object()) {
      visitor.key(frame.it.key(), frame.index);
    } else {
      visitor.element(frame.index);
    }
    ++frame.it;
    ++frame.index;
    if (!enter(child)) {
      return false;
    }
  }
  return true;
}

struct Encoder {
  std::string out;
  void open(const Json& node) { out += node.is_object() ? '{' : '['; }
  void close(const Json& node) { out += node.is_object() ? '}' : ']'; }
  void key(const std::string& name, std::size_t index) {
    if (index > 0) {
      out += ',';
    }
    appendString(out, name);
    out += ':';
  }
  void element(std::size_t index) {
    if (index > 0) {
      out += ',';
    }
  }
  bool scalar(const Json& node) {
    switch (node.type()) {
      case Json::value_t::null:
        out += "null";
        return true;
      case Json::value_t::boolean:
        out += node.get<bool>() ? "true" : "false";
        return true;
      case Json::value_t::string:
        appendString(out, node.get_ref<const std::string&>());
        return true;
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
      case Json::value_t::number_float:
        return appendNumber(out, numberOf(node));
      default:
        return false;
    }
  }
};

struct TextPrinter {
  std::string out;
  void open(const Json& node) { out += node.is_object() ? "map[" : "["; }
  void close(const Json&) { out += ']'; }
  void key(const std::string& name, std::size_t index) {
    if (index > 0) {
      out += ' ';
    }
    out += name;
    out += ':';
  }
  void element(std::size_t index) {
    if (index > 0) {
      out += ' ';
    }
  }
  bool scalar(const Json& node) {
    switch (node.type()) {
      case Json::value_t::string:
        out += node.get_ref<const std::string&>();
        break;
      case Json::value_t::boolean:
        out += node.get<bool>() ? "true" : "false";
        break;
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
      case Json::value_t::number_float:
        out += Format("%v", numberOf(node));
        break;
      default:
        out += "<nil>";
    }
    return true;
  }
};

}  // namespace

Error DecodeJson(std::string_view text, Json& target) {
  Scanner scanner;
  if (Error error = scanner.Check(text)) {
    return error;
  }
  Json value;
  Error error = Builder(text).Build(value);
  target = std::move(value);
  return error;
}

Result<std::string> Marshal(const Json& value) {
  Encoder encoder;
  if (!walk(value, encoder)) {
    return Fail("json: unsupported value");
  }
  return std::move(encoder.out);
}

Result<std::string> MarshalIndent(const Json& value, std::string_view prefix,
                                  std::string_view indent) {
  Result<std::string> compact = Marshal(value);
  if (!compact) {
    return compact;
  }
  const std::string& src = *compact;
  std::string out;
  out.reserve(src.size() * 2);
  std::size_t depth = 0;
  bool need_indent = false;
  bool in_string = false;
  bool escaped = false;
  const auto newline = [&] {
    out += '\n';
    out += prefix;
    for (std::size_t i = 0; i < depth; ++i) {
      out += indent;
    }
  };
  for (const char c : src) {
    if (in_string) {
      out += c;
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (need_indent && c != '}' && c != ']') {
      need_indent = false;
      ++depth;
      newline();
    }
    switch (c) {
      case '"':
        in_string = true;
        out += c;
        break;
      case '{':
      case '[':
        // Indented only once something follows, so empty ones stay {} / [].
        need_indent = true;
        out += c;
        break;
      case ',':
        out += c;
        newline();
        break;
      case ':':
        out += ": ";
        break;
      case '}':
      case ']':
        if (need_indent) {
          need_indent = false;
        } else {
          --depth;
          newline();
        }
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string QuoteJson(std::string_view text) {
  std::string out;
  appendString(out, text);
  return out;
}

std::string ValueText(const Json& value) {
  TextPrinter printer;
  walk(value, printer);
  return std::move(printer.out);
}

}  // namespace base
