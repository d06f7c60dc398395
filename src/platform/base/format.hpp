#pragma once
// Printf-style formatting with the rules of Go's fmt package, because the
// catalogue texts and the host's expectations were written for it: %v %s %d
// %q and the other common verbs, flags, width and precision, and Go's
// in-band complaints (%!d(string=x), %!v(MISSING), %!(EXTRA int=1)) so a
// translation with a wrong placeholder prints something odd but never fails.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace base {

// One argument of `Format`, seen as the Go value it stands for: texts are
// strings, integers int or uint, floating-point values float64, an `Error`
// its message (an empty `Error` is Go's nil).
class FormatArg {
 public:
  enum class Kind { kNil, kString, kInt, kUint, kFloat, kBool, kError };

  FormatArg(std::nullptr_t) : kind_(Kind::kNil) {}
  FormatArg(std::string_view text) : kind_(Kind::kString), text_(text) {}
  FormatArg(const std::string& text) : kind_(Kind::kString), text_(text) {}
  FormatArg(const char* text)
      : kind_(text == nullptr ? Kind::kNil : Kind::kString),
        text_(text == nullptr ? std::string_view() : std::string_view(text)) {}
  FormatArg(bool value) : kind_(Kind::kBool), bool_(value) {}
  template <std::signed_integral T>
  requires(!std::same_as<T, char>) FormatArg(T value)
      : kind_(Kind::kInt), int_(value) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArg(T value)
      : kind_(Kind::kUint), uint_(value) {}
  template <std::floating_point T>
  FormatArg(T value)
      : kind_(Kind::kFloat), float_(static_cast<double>(value)) {}
  FormatArg(const Error& error)
      : kind_(error ? Kind::kError : Kind::kNil), text_(error.message()) {}
  // A lone char is ambiguous (a byte or a one-letter text); say which.
  FormatArg(char) = delete;

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  bool boolean() const { return bool_; }
  std::int64_t integer() const { return int_; }
  std::uint64_t unsigned_integer() const { return uint_; }
  double floating() const { return float_; }

 private:
  Kind kind_;
  std::string_view text_;
  bool bool_ = false;
  std::int64_t int_ = 0;
  std::uint64_t uint_ = 0;
  double float_ = 0;
};

// Formats `args` into `format` (see the file comment). The arguments must
// outlive the call only.
std::string FormatArgs(std::string_view format,
                       std::span<const FormatArg> args);

template <typename... A>
std::string Format(std::string_view format, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  return FormatArgs(format, list);
}

// Go's strconv.FormatFloat(value, fmt, prec, 64) for `fmt` one of 'e', 'E',
// 'f', 'g', 'G'; a `prec` of -1 asks for the fewest digits that read back as
// the same value.
std::string FormatFloat(double value, char fmt, int prec);

// Go's strconv.Quote: `text` in double quotes with Go escapes; invalid bytes
// become \x escapes.
std::string Quote(std::string_view text);

}  // namespace base
