#pragma once
// The parts of the formatter shared by its files: format.cpp reads the
// format text, format_verbs.cpp prints each argument for its verb,
// format_quote.cpp writes Go's quoted literals.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/format.hpp"
#include "platform/base/utf8.hpp"

namespace base {

inline constexpr std::string_view kLowerHex = "0123456789abcdefx";
inline constexpr std::string_view kUpperHex = "0123456789ABCDEFX";

// Widths and precisions above this are a broken format, not a request.
inline constexpr int kMaxNumber = 1000000;

// Appends `r` as it appears inside a Go quoted literal delimited by `quote`.
void appendEscapedRune(std::string& out, char32_t r, char quote,
                       bool ascii_only);

// `text` in double quotes with Go's escapes; invalid bytes become \x
// escapes, and with `ascii_only` every non-ASCII rune is escaped too.
std::string quoteWith(std::string_view text, bool ascii_only);

// Whether `s` can be written between back quotes and read back the same.
bool canBackquote(std::string_view s);

// Formats one format text with its arguments, as Go's fmt does.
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

}  // namespace base
