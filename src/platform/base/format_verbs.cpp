/*
 * Prints one argument for one verb. `printArg` picks a printer by the argument's kind; that
 * printer builds the text with its sign, prefix and digits and mostly hands it to `pad`, which
 * applies the width. A verb that does not suit the kind goes to `badVerb`, which prints the value
 * again under 'v' inside the complaint. All of them share the output, the current argument and the
 * flags, so code that changes the zero flag for one step puts it back afterwards.
 */
#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>

#include "platform/base/format_internal.hpp"
#include "platform/base/utf8.hpp"

namespace base {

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

// Needs `arg_` to be set, which `printArg` does first. The nested call cannot come back here,
// since 'v' is accepted for every kind but nil, and nil is handled apart. Flags still apply, so
// "%5z" with 3 gives "%!z(int=    3)".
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
    // `typeName` writes to `out_`, so the output is parked in `name` while it runs. The second
    // swap restores the output and leaves the type name in `name`, ready to be cut and padded.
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
        // The five verbs above are the ones `fmtString` accepts, so this inner call ends in a
        // complaint about a string: "%z" gives "&{%!z(string=boom)}".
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
      // The comparison is made in 64 bits, before the cast could cut a large value down to a valid
      // rune. Negative integers arrive as huge unsigned values and so print as `kRuneError` too.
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
    // Negating in unsigned arithmetic also works for the lowest 64-bit integer, whose magnitude
    // does not fit the signed type.
    u = ~u + 1;
  }
  int prec = 0;
  if (f_.prec_present) {
    prec = f_.prec;
    // Zero with an explicit precision of 0 has no digits at all; only the width remains, filled
    // with spaces.
    if (prec == 0 && u == 0) {
      const bool old_zero = f_.zero;
      f_.zero = false;
      writePadding(f_.wid);
      f_.zero = old_zero;
      return;
    }
  } else if (f_.zero && f_.wid_present) {
    // Zero padding is turned into a minimum digit count, less one column for a sign: "%05d" with
    // -42 asks for four digits and gives "-0042".
    prec = f_.wid;
    if (negative || f_.plus || f_.space) {
      --prec;
    }
  }
  // The text is built backwards, lowest digit first, so prefixes and the sign are appended in
  // reverse ("b0" for 0b) and the whole is turned round at the end.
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
      // The last character here is the leading digit; if precision has already put a zero there,
      // no second one is added.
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
  // Any zeros wanted are already among the digits, so what `pad` adds must be spaces.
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
  // The digit loop has used `c` up, so the value is read back from the hex text; leading zeros do
  // not change it.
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
  // From here on `num` always starts with a sign character, so index 1 is the first digit, or the
  // letter of Inf or NaN.
  if (num[0] != '-' && num[0] != '+') {
    num.insert(num.begin(), '+');
  }
  if (f_.space && num[0] == '+' && !f_.plus) {
    num[0] = ' ';
  }
  if (num[1] == 'I' || num[1] == 'N') {
    const bool old_zero = f_.zero;
    f_.zero = false;
    // NaN drops the added plus unless a flag asks for a sign column, whereas infinity keeps its
    // plus: "+Inf".
    if (num[1] == 'N' && !f_.space && !f_.plus) {
      num.erase(0, 1);
    }
    pad(num);
    f_.zero = old_zero;
    return;
  }
  // The sharp flag keeps the point and, for 'g', the trailing zeros. With 1.0 under "%#g", `num`
  // is "+1" and `digits` 6; the 1 uses one, a point is added and five zeros follow: "1.00000". The
  // exponent is set aside in `tail` so that the zeros land before it.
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
      // A lone zero never counts as nonzero in the loop, yet it takes up one digit: "%#g" of 0
      // gives "0.00000".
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
    // The zeros go between sign and digits: "-3.142" at width 8 becomes "-003.142". Padding the
    // whole text would put them before the sign.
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
        // Cutting comes before quoting, so the precision counts runes of the text and never splits
        // an escape.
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

// Writes straight to the output instead of through `pad`, so the width is worked out beforehand.
// "hi" under "% #x" has two bytes: 4 digits, doubled to 8 for a prefix on each byte, plus one
// space, makes the 9 columns of "0x68 0x69". Precision counts bytes here, not runes.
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
    // Nothing to print, so even with the sharp flag no prefix appears, only the padding.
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

}  // namespace base
