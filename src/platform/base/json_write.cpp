/*
 * Turns JSON values into compact JSON, indented JSON or the text form Go prints for maps and
 * slices. One traversal, walk, drives either of two visitors, Encoder or TextPrinter, and each
 * gathers its result in its own string. Marshal fails when the encoder refuses a scalar, while
 * ValueText has a text for whatever it meets. MarshalIndent does not walk the tree again but
 * spaces out the compact text that Marshal made, so both forms share their escapes and number
 * format.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/format.hpp"
#include "platform/base/json.hpp"
#include "platform/base/utf8.hpp"

namespace base {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kHex = "0123456789abcdef";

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
    // An invalid byte decodes as the error rune with size 1. A real U+FFFD in the text takes three
    // bytes, so it fails the size test and is copied as it is.
    const DecodedRune d = DecodeRune(s.substr(i));
    if (d.rune == kRuneError && d.size == 1) {
      flush();
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    // JSON allows these two line separators in strings, but older JavaScript ends a line at them.
    // The low four bits supply the last digit, 8 or 9.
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
  // Asked first because is_number_integer is true for unsigned values too, and one above the
  // signed 64-bit range would come out negative.
  if (value.is_number_unsigned()) {
    return static_cast<double>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) {
    return static_cast<double>(value.get<std::int64_t>());
  }
  return value.get<double>();
}

bool appendNumber(std::string& out, double f) {
  // JSON has no form for infinities or NaN; the false travels through walk and makes Marshal fail.
  if (!std::isfinite(f)) {
    return false;
  }
  const double abs = std::fabs(f);
  // Zero is excluded by name, since it is below 1e-6 and would otherwise get an exponent. So
  // 0.000001 and 1e20 are written plainly, 1e-7 and 1e21 with an exponent.
  const char fmt = (abs != 0 && (abs < 1e-6 || abs >= 1e21)) ? 'e' : 'f';
  std::string text = FormatFloat(f, fmt, -1);
  if (fmt == 'e') {
    // e-07 becomes e-7, as in Go; positive exponents here have two digits.
    const std::size_t n = text.size();
    // For 1e-07 the length is 5, so the e is at index 1 and the zero at index 3 is erased. In
    // 1e-10 that place holds a 1 and nothing changes.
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
  // One open container: `it` is the next child to visit and `index` the number of children already
  // started. The node is borrowed, so the tree must not change during the walk.
  struct Frame {
    const Json* node;
    Json::const_iterator it;
    std::size_t index;
  };
  std::vector<Frame> stack;
  // A container is opened and pushed, and its children wait for the main loop; a scalar is
  // finished at once, and its false stops the whole walk.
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
    // The frame must be advanced before enter, whose push_back may move the stack's storage and
    // leave `frame` dangling. `child` stays valid because it refers into the tree, not the stack.
    ++frame.it;
    ++frame.index;
    if (!enter(child)) {
      return false;
    }
  }
  return true;
}

// Writes compact JSON. A comma goes before each member or element but the first, so close needs no
// look back at what was written. A kind without a JSON form, such as binary, is refused, and the
// partial text is then dropped by Marshal.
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

// Writes strings bare and unescaped, so the result is for reading and cannot be parsed back:
// {"a":[true,null],"b":"x"} gives map[a:[true <nil>] b:x].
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

Result<std::string> Marshal(const Json& value) {
  Encoder encoder;
  if (!walk(value, encoder)) {
    return Fail("json: unsupported value");
  }
  // The explicit move is needed because a member of a local is not moved on return by itself.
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
  // Starts a line at the current depth, so `depth` must be changed before the call. The first line
  // of the result gets no prefix.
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
    // The first item after an opening bracket raises the depth. With a one-blank indent {"a":[]}
    // gives three lines: the brace, then "a": [] indented by one, then the closing brace.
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
        // Still pending means the container was empty and the depth was not raised, so it must not
        // be lowered.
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
  // The result can be ignored, as TextPrinter's scalar returns true for every kind.
  walk(value, printer);
  return std::move(printer.out);
}

}  // namespace base
