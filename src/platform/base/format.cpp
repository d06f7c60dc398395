#include "platform/base/format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "platform/base/utf8.hpp"

namespace base {
namespace {

constexpr std::string_view kLowerHex = "0123456789abcdefx";
constexpr std::string_view kUpperHex = "0123456789ABCDEFX";

// Widths and precisions above this are a broken format, not a request.
constexpr int kMaxNumber = 1000000;

// A finite, non-negative value as decimal digits: value = 0.digits * 10^dp.
// `digits` has no leading zeros (zero is "0" with dp 1).
struct Decimal {
  std::string digits;
  int dp = 0;
};

// Splits the scientific text "d.ddde+XX" that std::to_chars writes.
Decimal parseScientific(std::string_view text) {
  Decimal d;
  std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  for (char c : mantissa) {
    if (c != '.') {
      d.digits += c;
    }
  }
  int exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  if (!exp_text.empty() && exp_text.front() == '+') {
    exp_text.remove_prefix(1);
  }
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  d.dp = exponent + 1;
  return d;
}

// The shortest digits that read back as `value` (finite, >= 0).
Decimal shortestDigits(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value,
                         std::chars_format::scientific);
  Decimal d = parseScientific(std::string_view(buf, r.ptr - buf));
  while (d.digits.size() > 1 && d.digits.back() == '0') {
    d.digits.pop_back();
  }
  return d;
}

// `value` (finite, >= 0) rounded to `count` significant digits, trailing
// zeros dropped.
Decimal roundedDigits(double value, int count) {
  char buf[64];
  auto r =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                    std::min(count - 1, 40));
  Decimal d = parseScientific(std::string_view(buf, r.ptr - buf));
  while (d.digits.size() > 1 && d.digits.back() == '0') {
    d.digits.pop_back();
  }
  return d;
}

void appendE(std::string& out, const Decimal& d, int prec, char e) {
  out += d.digits.empty() ? '0' : d.digits[0];
  if (prec > 0) {
    out += '.';
    for (int i = 1; i <= prec; ++i) {
      out += static_cast<std::size_t>(i) < d.digits.size()
                 ? d.digits[static_cast<std::size_t>(i)]
                 : '0';
    }
  }
  out += e;
  int exp = d.digits == "0" ? 0 : d.dp - 1;
  out += exp < 0 ? '-' : '+';
  exp = std::abs(exp);
  if (exp < 10) {
    out += '0';
  }
  out += std::to_string(exp);
}

void appendF(std::string& out, const Decimal& d, int prec) {
  const int nd = static_cast<int>(d.digits.size());
  if (d.dp > 0) {
    const int m = std::min(nd, d.dp);
    out.append(d.digits, 0, static_cast<std::size_t>(m));
    out.append(static_cast<std::size_t>(d.dp - m), '0');
  } else {
    out += '0';
  }
  if (prec > 0) {
    out += '.';
    for (int i = 1; i <= prec; ++i) {
      const int j = d.dp + i - 1;
      out += (j >= 0 && j < nd) ? d.digits[static_cast<std::size_t>(j)] : '0';
    }
  }
}

void appendFixed(std::string& out, double value, int prec) {
  // The integer part of a double has at most 309 digits.
  std::string buf(static_cast<std::size_t>(prec) + 330, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                         std::chars_format::fixed, prec);
  out.append(buf.data(), r.ptr);
}

bool tooLarge(std::int64_t n) {
  return n <= -kMaxNumber || n >= kMaxNumber;
}

// Parses a decimal number at `i`; returns false (and `end`) on overflow.
bool parseNumber(std::string_view s, std::size_t& i, std::size_t end,
                 int& num) {
  num = 0;
  bool is_num = false;
  if (i >= end) {
    i = end;
    return false;
  }
  while (i < end && s[i] >= '0' && s[i] <= '9') {
    if (tooLarge(num)) {
      num = 0;
      i = end;
      return false;
    }
    num = num * 10 + (s[i] - '0');
    is_num = true;
    ++i;
  }
  return is_num;
}

// Appends `r` as it appears inside a Go quoted literal delimited by `quote`.
void appendEscapedRune(std::string& out, char32_t r, char quote,
                       bool ascii_only) {
  if (r == static_cast<char32_t>(quote) || r == U'\\') {
    out += '\\';
    AppendRune(out, r);
    return;
  }
  if (ascii_only ? (r < 0x80 && IsPrint(r)) : IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  switch (r) {
    case U'\a':
      out += "\\a";
      return;
    case U'\b':
      out += "\\b";
      return;
    case U'\f':
      out += "\\f";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (r < U' ' || r == 0x7F) {
    out += "\\x";
    out += kLowerHex[r >> 4];
    out += kLowerHex[r & 0xF];
    return;
  }
  if (r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) {
    r = kRuneError;
  }
  const bool wide = r >= 0x10000;
  out += wide ? "\\U" : "\\u";
  for (int s = wide ? 28 : 12; s >= 0; s -= 4) {
    out += kLowerHex[(r >> s) & 0xF];
  }
}

std::string quoteWith(std::string_view text, bool ascii_only) {
  std::string out = "\"";
  while (!text.empty()) {
    const DecodedRune d = DecodeRune(text);
    if (d.size == 1 && d.rune == kRuneError) {
      const auto c = static_cast<unsigned char>(text[0]);
      out += "\\x";
      out += kLowerHex[c >> 4];
      out += kLowerHex[c & 0xF];
    } else {
      appendEscapedRune(out, d.rune, '"', ascii_only);
    }
    text.remove_prefix(static_cast<std::size_t>(d.size));
  }
  out += '"';
  return out;
}

bool canBackquote(std::string_view s) {
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    s.remove_prefix(static_cast<std::size_t>(d.size));
    if (d.size > 1) {
      if (d.rune == 0xFEFF) {
        return false;  // invisible, so it would be lost between back quotes
      }
      continue;
    }
    if (d.rune == kRuneError || (d.rune < U' ' && d.rune != U'\t') ||
        d.rune == U'`' || d.rune == 0x7F) {
      return false;
    }
  }
  return true;
}

class Printer {
 public:
  explicit Printer(std::span<const FormatArg> args) : args_(args) {}

  std::string Run(std::string_view format);

 private:
  struct Flags {
    bool plus = false, minus = false, sharp = false, space = false,
         zero = false, plus_v = false, sharp_v = false;
    bool wid_present = false, prec_present = false;
    int wid = 0, prec = 0;
  };

  void writePadding(int n) {
    if (n > 0) {
      out_.append(static_cast<std::size_t>(n), f_.zero ? '0' : ' ');
    }
  }
  void pad(std::string_view s) {
    if (!f_.wid_present || f_.wid == 0) {
      out_ += s;
      return;
    }
    const int width = f_.wid - static_cast<int>(RuneCount(s));
    if (!f_.minus) {
      writePadding(width);
      out_ += s;
    } else {
      out_ += s;
      writePadding(width);
    }
  }
  std::string_view truncate(std::string_view s) const {
    if (f_.prec_present) {
      std::size_t i = 0;
      for (int n = 0; i < s.size(); ++n) {
        if (n >= f_.prec) {
          return s.substr(0, i);
        }
        i += static_cast<std::size_t>(DecodeRune(s.substr(i)).size);
      }
    }
    return s;
  }

  void argNumber(std::size_t& arg_num, std::string_view format, std::size_t& i,
                 bool& found);
  bool intFromArg(std::size_t& arg_num, int& num);

  void printArg(const FormatArg& arg, char32_t verb);
  void badVerb(char32_t verb);
  void typeName(const FormatArg& arg);
  void fmtBool(bool value, char32_t verb);
  void fmtInteger(std::uint64_t value, bool is_signed, char32_t verb);
  void integer(std::uint64_t u, int base, bool is_signed, char32_t verb,
               std::string_view digits);
  void fmtFloat(double value, char32_t verb);
  void floating(double value, char verb, int prec);
  void fmtString(std::string_view value, char32_t verb);
  void hexString(std::string_view s, std::string_view digits);
  void quoteRune(std::uint64_t c);
  void unicode(std::uint64_t c);

  std::span<const FormatArg> args_;
  const FormatArg* arg_ = nullptr;
  std::string out_;
  Flags f_;
  bool good_arg_num_ = true;
  bool reordered_ = false;
  bool erroring_ = false;
};

void Printer::argNumber(std::size_t& arg_num, std::string_view format,
                        std::size_t& i, bool& found) {
  found = false;
  if (i >= format.size() || format[i] != '[') {
    return;
  }
  reordered_ = true;
  std::string_view rest = format.substr(i);
  // "[n]": one-based index; anything malformed skips to the bracket.
  std::size_t width = 1;
  bool ok = false;
  int index = 0;
  if (rest.size() >= 3) {
    for (std::size_t j = 1; j < rest.size(); ++j) {
      if (rest[j] == ']') {
        std::size_t k = 1;
        int n = 0;
        ok = parseNumber(rest, k, j, n) && k == j;
        index = ok ? n - 1 : 0;
        width = j + 1;
        break;
      }
    }
  }
  if (ok && index >= 0 && static_cast<std::size_t>(index) < args_.size()) {
    arg_num = static_cast<std::size_t>(index);
    i += width;
    found = true;
    return;
  }
  good_arg_num_ = false;
  i += width;
  found = ok;
}

bool Printer::intFromArg(std::size_t& arg_num, int& num) {
  num = 0;
  if (arg_num >= args_.size()) {
    return false;
  }
  const FormatArg& a = args_[arg_num];
  ++arg_num;
  bool is_int = false;
  if (a.kind() == FormatArg::Kind::kInt) {
    is_int = !tooLarge(a.integer());
    num = is_int ? static_cast<int>(a.integer()) : 0;
  } else if (a.kind() == FormatArg::Kind::kUint) {
    is_int = a.unsigned_integer() < static_cast<std::uint64_t>(kMaxNumber);
    num = is_int ? static_cast<int>(a.unsigned_integer()) : 0;
  }
  return is_int;
}

std::string Printer::Run(std::string_view format) {
  const std::size_t end = format.size();
  std::size_t arg_num = 0;
  bool after_index = false;
  std::size_t i = 0;
  while (i < end) {
    good_arg_num_ = true;
    const std::size_t last = i;
    while (i < end && format[i] != '%') {
      ++i;
    }
    out_.append(format.substr(last, i - last));
    if (i >= end) {
      break;
    }
    ++i;
    f_ = Flags();
    bool simple_done = false;
    for (; i < end; ++i) {
      const char c = format[i];
      if (c == '#') {
        f_.sharp = true;
      } else if (c == '0') {
        f_.zero = !f_.minus;  // zeros only ever pad on the left
      } else if (c == '+') {
        f_.plus = true;
      } else if (c == '-') {
        f_.minus = true;
        f_.zero = false;
      } else if (c == ' ') {
        f_.space = true;
      } else {
        if (c >= 'a' && c <= 'z' && arg_num < args_.size()) {
          if (c == 'v') {
            f_.sharp_v = f_.sharp;
            f_.sharp = false;
            f_.plus_v = f_.plus;
            f_.plus = false;
          }
          printArg(args_[arg_num], static_cast<char32_t>(c));
          ++arg_num;
          ++i;
          simple_done = true;
        }
        break;
      }
    }
    if (simple_done) {
      continue;
    }

    argNumber(arg_num, format, i, after_index);

    if (i < end && format[i] == '*') {
      ++i;
      f_.wid_present = intFromArg(arg_num, f_.wid);
      if (!f_.wid_present) {
        out_ += "%!(BADWIDTH)";
      }
      if (f_.wid < 0) {
        f_.wid = -f_.wid;
        f_.minus = true;
        f_.zero = false;
      }
      after_index = false;
    } else {
      f_.wid_present = parseNumber(format, i, end, f_.wid);
      if (after_index && f_.wid_present) {
        good_arg_num_ = false;
      }
    }

    if (i + 1 < end && format[i] == '.') {
      ++i;
      if (after_index) {
        good_arg_num_ = false;
      }
      argNumber(arg_num, format, i, after_index);
      if (i < end && format[i] == '*') {
        ++i;
        f_.prec_present = intFromArg(arg_num, f_.prec);
        if (f_.prec < 0) {
          f_.prec = 0;
          f_.prec_present = false;
        }
        if (!f_.prec_present) {
          out_ += "%!(BADPREC)";
        }
        after_index = false;
      } else {
        f_.prec_present = parseNumber(format, i, end, f_.prec);
        if (!f_.prec_present) {
          f_.prec = 0;
          f_.prec_present = true;
        }
      }
    }

    if (!after_index) {
      argNumber(arg_num, format, i, after_index);
    }

    if (i >= end) {
      out_ += "%!(NOVERB)";
      break;
    }

    const DecodedRune decoded = DecodeRune(format.substr(i));
    const char32_t verb = decoded.rune;
    i += static_cast<std::size_t>(decoded.size);

    if (verb == U'%') {
      out_ += '%';
    } else if (!good_arg_num_) {
      out_ += "%!";
      AppendRune(out_, verb);
      out_ += "(BADINDEX)";
    } else if (arg_num >= args_.size()) {
      out_ += "%!";
      AppendRune(out_, verb);
      out_ += "(MISSING)";
    } else {
      if (verb == U'v') {
        f_.sharp_v = f_.sharp;
        f_.sharp = false;
        f_.plus_v = f_.plus;
        f_.plus = false;
      }
      printArg(args_[arg_num], verb);
      ++arg_num;
    }
  }

  if (!reordered_ && arg_num < args_.size()) {
    f_ = Flags();
    out_ += "%!(EXTRA ";
    for (std::size_t k = arg_num; k < args_.size(); ++k) {
      if (k > arg_num) {
        out_ += ", ";
      }
      if (args_[k].kind() == FormatArg::Kind::kNil) {
        out_ += "<nil>";
      } else {
        typeName(args_[k]);
        out_ += '=';
        printArg(args_[k], U'v');
      }
    }
    out_ += ')';
  }
  return std::move(out_);
}

void Printer::typeName(const FormatArg& arg) {
  switch (arg.kind()) {
    case FormatArg::Kind::kNil:
      out_ += "<nil>";
      break;
    case FormatArg::Kind::kString:
      out_ += "string";
      break;
    case FormatArg::Kind::kInt:
      out_ += "int";
      break;
    case FormatArg::Kind::kUint:
      out_ += "uint";
      break;
    case FormatArg::Kind::kFloat:
      out_ += "float64";
      break;
    case FormatArg::Kind::kBool:
      out_ += "bool";
      break;
    case FormatArg::Kind::kError:
      out_ += "*errors.errorString";
      break;
  }
}

void Printer::badVerb(char32_t verb) {
  erroring_ = true;
  out_ += "%!";
  AppendRune(out_, verb);
  out_ += '(';
  if (arg_->kind() == FormatArg::Kind::kNil) {
    out_ += "<nil>";
  } else {
    typeName(*arg_);
    out_ += '=';
    printArg(*arg_, U'v');
  }
  out_ += ')';
  erroring_ = false;
}

void Printer::printArg(const FormatArg& arg, char32_t verb) {
  arg_ = &arg;
  if (arg.kind() == FormatArg::Kind::kNil) {
    if (verb == U'T' || verb == U'v') {
      pad("<nil>");
    } else {
      badVerb(verb);
    }
    return;
  }
  if (verb == U'T') {
    std::string name;
    std::swap(name, out_);
    typeName(arg);
    std::swap(name, out_);
    pad(truncate(name));
    return;
  }
  if (verb == U'p') {
    badVerb(verb);
    return;
  }
  switch (arg.kind()) {
    case FormatArg::Kind::kBool:
      fmtBool(arg.boolean(), verb);
      break;
    case FormatArg::Kind::kInt:
      fmtInteger(static_cast<std::uint64_t>(arg.integer()), true, verb);
      break;
    case FormatArg::Kind::kUint:
      fmtInteger(arg.unsigned_integer(), false, verb);
      break;
    case FormatArg::Kind::kFloat:
      fmtFloat(arg.floating(), verb);
      break;
    case FormatArg::Kind::kString:
      fmtString(arg.text(), verb);
      break;
    case FormatArg::Kind::kError:
      // An error prints as its message wherever a text is acceptable. Any
      // other verb reaches the record behind it, whose one field is the
      // message, so Go shows &{...} around the complaint about that field.
      if (verb == U'v' || verb == U's' || verb == U'x' || verb == U'X' ||
          verb == U'q') {
        fmtString(arg.text(), verb);
      } else {
        const FormatArg message(arg.text());
        out_ += "&{";
        printArg(message, verb);
        out_ += '}';
      }
      break;
    case FormatArg::Kind::kNil:
      break;
  }
}

void Printer::fmtBool(bool value, char32_t verb) {
  if (verb == U't' || verb == U'v') {
    pad(value ? "true" : "false");
  } else {
    badVerb(verb);
  }
}

void Printer::fmtInteger(std::uint64_t value, bool is_signed, char32_t verb) {
  switch (verb) {
    case U'v':
      if (f_.sharp_v && !is_signed) {
        f_.sharp = true;
        integer(value, 16, is_signed, verb, kLowerHex);
      } else {
        integer(value, 10, is_signed, verb, kLowerHex);
      }
      break;
    case U'd':
      integer(value, 10, is_signed, verb, kLowerHex);
      break;
    case U'b':
      integer(value, 2, is_signed, verb, kLowerHex);
      break;
    case U'o':
    case U'O':
      integer(value, 8, is_signed, verb, kLowerHex);
      break;
    case U'x':
      integer(value, 16, is_signed, verb, kLowerHex);
      break;
    case U'X':
      integer(value, 16, is_signed, verb, kUpperHex);
      break;
    case U'c': {
      std::string s;
      AppendRune(s,
                 value > kMaxRune ? kRuneError : static_cast<char32_t>(value));
      pad(s);
      break;
    }
    case U'q':
      quoteRune(value);
      break;
    case U'U':
      unicode(value);
      break;
    default:
      badVerb(verb);
  }
}

void Printer::integer(std::uint64_t u, int base, bool is_signed, char32_t verb,
                      std::string_view digits) {
  const bool negative = is_signed && static_cast<std::int64_t>(u) < 0;
  if (negative) {
    u = ~u + 1;
  }
  int prec = 0;
  if (f_.prec_present) {
    prec = f_.prec;
    if (prec == 0 && u == 0) {
      const bool old_zero = f_.zero;
      f_.zero = false;
      writePadding(f_.wid);
      f_.zero = old_zero;
      return;
    }
  } else if (f_.zero && f_.wid_present) {
    prec = f_.wid;
    if (negative || f_.plus || f_.space) {
      --prec;
    }
  }
  std::string rev;
  const auto b = static_cast<std::uint64_t>(base);
  do {
    rev += digits[static_cast<std::size_t>(u % b)];
    u /= b;
  } while (u != 0);
  while (static_cast<int>(rev.size()) < prec) {
    rev += '0';
  }
  if (f_.sharp) {
    if (base == 2) {
      rev += "b0";
    } else if (base == 8) {
      if (rev.back() != '0') {
        rev += '0';
      }
    } else if (base == 16) {
      rev += digits[16];
      rev += '0';
    }
  }
  if (verb == U'O') {
    rev += "o0";
  }
  if (negative) {
    rev += '-';
  } else if (f_.plus) {
    rev += '+';
  } else if (f_.space) {
    rev += ' ';
  }
  std::reverse(rev.begin(), rev.end());
  const bool old_zero = f_.zero;
  f_.zero = false;
  pad(rev);
  f_.zero = old_zero;
}

void Printer::quoteRune(std::uint64_t c) {
  char32_t r = c > kMaxRune ? kRuneError : static_cast<char32_t>(c);
  if (r >= 0xD800 && r <= 0xDFFF) {
    r = kRuneError;
  }
  std::string quoted = "'";
  appendEscapedRune(quoted, r, '\'', f_.plus);
  quoted += '\'';
  pad(quoted);
}

void Printer::unicode(std::uint64_t c) {
  std::string hex;
  do {
    hex += kUpperHex[c % 16];
    c /= 16;
  } while (c != 0);
  int prec = std::max(4, f_.prec_present ? f_.prec : 0);
  while (static_cast<int>(hex.size()) < prec) {
    hex += '0';
  }
  std::reverse(hex.begin(), hex.end());
  std::string text = "U+" + hex;
  const std::uint64_t value = [&] {
    std::uint64_t v = 0;
    std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    return v;
  }();
  if (f_.sharp && value <= kMaxRune && IsPrint(static_cast<char32_t>(value))) {
    text += " '";
    AppendRune(text, static_cast<char32_t>(value));
    text += '\'';
  }
  const bool old_zero = f_.zero;
  f_.zero = false;
  pad(text);
  f_.zero = old_zero;
}

void Printer::fmtFloat(double value, char32_t verb) {
  switch (verb) {
    case U'v':
      floating(value, 'g', -1);
      break;
    case U'g':
    case U'G':
      floating(value, static_cast<char>(verb), -1);
      break;
    case U'f':
    case U'F':
    case U'e':
    case U'E':
      floating(value, static_cast<char>(verb), 6);
      break;
    default:
      badVerb(verb);
  }
}

void Printer::floating(double value, char verb, int prec) {
  if (f_.prec_present) {
    prec = f_.prec;
  }
  std::string num = FormatFloat(value, verb == 'F' ? 'f' : verb, prec);
  if (num[0] != '-' && num[0] != '+') {
    num.insert(num.begin(), '+');
  }
  if (f_.space && num[0] == '+' && !f_.plus) {
    num[0] = ' ';
  }
  if (num[1] == 'I' || num[1] == 'N') {
    const bool old_zero = f_.zero;
    f_.zero = false;
    if (num[1] == 'N' && !f_.space && !f_.plus) {
      num.erase(0, 1);
    }
    pad(num);
    f_.zero = old_zero;
    return;
  }
  if (f_.sharp) {
    int digits = 0;
    if (verb == 'g' || verb == 'G') {
      digits = prec == -1 ? 6 : prec;
    }
    std::string tail;
    bool has_point = false;
    bool saw_nonzero = false;
    for (std::size_t i = 1; i < num.size(); ++i) {
      const char c = num[i];
      if (c == '.') {
        has_point = true;
      } else if (c == 'e' || c == 'E') {
        tail = num.substr(i);
        num.resize(i);
        break;
      } else {
        if (c != '0') {
          saw_nonzero = true;
        }
        if (saw_nonzero) {
          --digits;
        }
      }
    }
    if (!has_point) {
      if (num.size() == 2 && num[1] == '0') {
        --digits;
      }
      num += '.';
    }
    while (digits > 0) {
      num += '0';
      --digits;
    }
    num += tail;
  }
  if (f_.plus || num[0] != '+') {
    if (f_.zero && f_.wid_present && f_.wid > static_cast<int>(num.size())) {
      out_ += num[0];
      writePadding(f_.wid - static_cast<int>(num.size()));
      out_.append(num, 1);
      return;
    }
    pad(num);
    return;
  }
  pad(std::string_view(num).substr(1));
}

void Printer::fmtString(std::string_view value, char32_t verb) {
  switch (verb) {
    case U'v':
      if (f_.sharp_v) {
        pad(Quote(truncate(value)));
      } else {
        pad(truncate(value));
      }
      break;
    case U's':
      pad(truncate(value));
      break;
    case U'x':
      hexString(value, kLowerHex);
      break;
    case U'X':
      hexString(value, kUpperHex);
      break;
    case U'q': {
      std::string_view s = truncate(value);
      if (f_.sharp && canBackquote(s)) {
        pad("`" + std::string(s) + "`");
      } else {
        pad(quoteWith(s, f_.plus));
      }
      break;
    }
    default:
      badVerb(verb);
  }
}

void Printer::hexString(std::string_view s, std::string_view digits) {
  int length = static_cast<int>(std::min<std::size_t>(s.size(), kMaxNumber));
  if (f_.prec_present && f_.prec < length) {
    length = f_.prec;
  }
  int width = 2 * length;
  if (width > 0) {
    if (f_.space) {
      if (f_.sharp) {
        width *= 2;
      }
      width += length - 1;
    } else if (f_.sharp) {
      width += 2;
    }
  } else {
    if (f_.wid_present) {
      writePadding(f_.wid);
    }
    return;
  }
  if (f_.wid_present && f_.wid > width && !f_.minus) {
    writePadding(f_.wid - width);
  }
  if (f_.sharp) {
    out_ += '0';
    out_ += digits[16];
  }
  for (int i = 0; i < length; ++i) {
    if (f_.space && i > 0) {
      out_ += ' ';
      if (f_.sharp) {
        out_ += '0';
        out_ += digits[16];
      }
    }
    const auto c = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
    out_ += digits[c >> 4];
    out_ += digits[c & 0xF];
  }
  if (f_.wid_present && f_.wid > width && f_.minus) {
    writePadding(f_.wid - width);
  }
}

}  // namespace

std::string FormatArgs(std::string_view format,
                       std::span<const FormatArg> args) {
  return Printer(args).Run(format);
}

std::string FormatFloat(double value, char fmt, int prec) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value > 0 ? "+Inf" : "-Inf";
  }
  std::string out;
  if (std::signbit(value)) {
    out += '-';
    value = -value;
  }
  const bool shortest = prec < 0;
  switch (fmt) {
    case 'e':
    case 'E':
      if (shortest) {
        Decimal d = shortestDigits(value);
        appendE(out, d, static_cast<int>(d.digits.size()) - 1, fmt);
      } else {
        appendE(out, roundedDigits(value, prec + 1), prec, fmt);
      }
      break;
    case 'f':
      if (shortest) {
        Decimal d = shortestDigits(value);
        appendF(out, d, std::max(static_cast<int>(d.digits.size()) - d.dp, 0));
      } else {
        appendFixed(out, value, prec);
      }
      break;
    case 'g':
    case 'G': {
      int eprec = prec;
      Decimal d;
      if (shortest) {
        d = shortestDigits(value);
        prec = static_cast<int>(d.digits.size());
        eprec = 6;
      } else {
        if (prec == 0) {
          prec = 1;
        }
        eprec = prec;
        d = roundedDigits(value, prec);
      }
      const int nd = static_cast<int>(d.digits.size());
      if (!shortest && eprec > nd && nd >= d.dp) {
        eprec = nd;
      }
      const int exp = d.dp - 1;
      if (exp < -4 || exp >= eprec) {
        if (prec > nd) {
          prec = nd;
        }
        appendE(out, d, prec - 1, fmt == 'g' ? 'e' : 'E');
      } else {
        if (prec > d.dp) {
          prec = nd;
        }
        appendF(out, d, std::max(prec - d.dp, 0));
      }
      break;
    }
    default:
      out += '%';
      out += fmt;
  }
  return out;
}

std::string Quote(std::string_view text) {
  return quoteWith(text, false);
}

}  // namespace base
