/*
 * Turns a double into decimal text in the 'e', 'f' and 'g' forms. `FormatFloat` settles NaN, the
 * infinities and the sign first, so the helpers see only finite, non-negative values.
 * std::to_chars does the rounding; its scientific text is split into a `Decimal`, which `appendE`
 * or `appendF` lays out again. Only 'f' with a given precision skips the split and takes the fixed
 * text as it comes.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "platform/base/format.hpp"

namespace base {
namespace {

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
  // std::from_chars accepts a minus sign but no plus, so "+03" would leave the exponent at 0.
  if (!exp_text.empty() && exp_text.front() == '+') {
    exp_text.remove_prefix(1);
  }
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  // The point moves from after the first digit to before it: "1.5e+03" gives digits "15" and dp 4,
  // that is 0.15 * 10^4.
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
  // The 'g' branch reads the length of `digits`, so 1.0 rounded to three digits has to arrive as
  // "1", not "100".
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

// Positions outside `digits` print as zeros. With digits "15", dp 4 gives "1500"; dp -2 and prec 4
// give "0.0015", because j starts at -2 and reaches the first digit at i = 3.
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

}  // namespace

std::string FormatFloat(double value, char fmt, int prec) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value > 0 ? "+Inf" : "-Inf";
  }
  std::string out;
  // A test for value < 0 would miss negative zero, which prints as "-0".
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
        // `roundedDigits` counts the digit before the point too, hence the extra one.
        appendE(out, roundedDigits(value, prec + 1), prec, fmt);
      }
      break;
    case 'f':
      if (shortest) {
        Decimal d = shortestDigits(value);
        // 123.456 has six digits and dp 3, so three places; 1e21 has one digit and dp 22, and the
        // negative difference becomes 0.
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
      // At three digits 1234 has exponent 3, which reaches the limit and gives "1.23e+03". In the
      // shortest form the limit is 6, so 123456 stays plain and 1e6 becomes "1e+06".
      if (exp < -4 || exp >= eprec) {
        if (prec > nd) {
          prec = nd;
        }
        appendE(out, d, prec - 1, fmt == 'g' ? 'e' : 'E');
      } else {
        // From here `prec` is the count of digits present, so no zeros are added at the end:
        // 0.000123 has three digits and dp -3, hence six places.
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

}  // namespace base
