/*
 * Expands a format string in the manner of Go's fmt package. Run copies plain text, reads the
 * flags, argument index, width, precision and verb of each directive, and passes the chosen
 * argument to printArg. The position arg_num is shared with argNumber and intFromArg, which move
 * it. A faulty directive does not stop the run but leaves a marker such as %!d(MISSING) in the
 * output. Run moves the text out of the printer at the end, so FormatArgs makes a new Printer for
 * each call.
 */
#include "platform/base/format.hpp"

#include <string>
#include <utility>

#include "platform/base/format_internal.hpp"
#include "platform/base/utf8.hpp"

namespace base {
namespace {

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
    // Overflow also moves i to the end. For a width in Run this swallows the rest of the format,
    // and the output ends in %!(NOVERB).
    if (tooLarge(num)) {
      num = 0;
      i = end;
      return false;
    }
    num = num * 10 + (s[i] - '0');
    is_num = true;
    ++i;
  }
  // Without digits this is false with num 0 and i unmoved, which is how Run learns that no width
  // was given.
  return is_num;
}
}  // namespace

void Printer::argNumber(std::size_t& arg_num, std::string_view format,
                        std::size_t& i, bool& found) {
  found = false;
  if (i >= format.size() || format[i] != '[') {
    return;
  }
  // Set even for a malformed index. Run then leaves out its report of extra arguments, since the
  // position no longer tells which ones were used.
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
        // The number must fill the brackets: "[12]" gives index 11 and width 4, while "[1x]" stops
        // at the x and fails. With no closing bracket the width stays 1 and only the "[" is
        // skipped.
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
  // A well-formed number out of range, such as [0], still counts as an index, so Run does not look
  // for a second one before the verb.
  found = ok;
}

bool Printer::intFromArg(std::size_t& arg_num, int& num) {
  num = 0;
  if (arg_num >= args_.size()) {
    return false;
  }
  const FormatArg& a = args_[arg_num];
  // The argument is used up even when it turns out not to be a usable integer.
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
        // Short path for a directive of flags and a small letter, such as "%d" or "%+v". With no
        // argument left it falls through to the full path, which writes the MISSING marker.
        if (c >= 'a' && c <= 'z' && arg_num < args_.size()) {
          // For v, '#' and '+' select another form of the whole value, so they move to flags of
          // their own.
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
      // A negative width from an argument means left alignment: -5 becomes width 5 with minus set
      // and zero padding off.
      if (f_.wid < 0) {
        f_.wid = -f_.wid;
        f_.minus = true;
        f_.zero = false;
      }
      // The index before '*' is spent on the width, so the verb may have its own: "%[2]*[1]d"
      // takes the width from the second argument and the value from the first.
      after_index = false;
    } else {
      f_.wid_present = parseNumber(format, i, end, f_.wid);
      // An index must stand directly before '*' or the verb, so "%[1]5d" is marked BADINDEX.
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
        // A negative precision is dropped and reported as BADPREC.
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
        // A point without digits means precision 0, as in "%.f".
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

    // The verb is decoded as a whole character, so a marker can repeat one outside ASCII intact.
    const DecodedRune decoded = DecodeRune(format.substr(i));
    const char32_t verb = decoded.rune;
    i += static_cast<std::size_t>(decoded.size);

    // Tested before the argument checks, because a percent sign needs no argument and uses none
    // up.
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
    // Clears the flags of the last directive, which would otherwise shape the extra arguments.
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

std::string FormatArgs(std::string_view format,
                       std::span<const FormatArg> args) {
  return Printer(args).Run(format);
}

}  // namespace base
