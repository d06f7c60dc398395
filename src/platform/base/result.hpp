#pragma once
// Errors as values. `Error` carries a message and may be empty (no error);
// `Result<T>` holds either a value or an `Error`, with the interface of
// `std::expected<T, Error>` so it can be swapped for the standard type once
// every compiler we build with supports it.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // True when this holds an error.
  explicit operator bool() const { return !message_.empty(); }
  bool empty() const { return message_.empty(); }
  const std::string& message() const { return message_; }

  // Returns "`context`: message", the usual way to say what failed on what.
  [[nodiscard]] Error Wrap(std::string_view context) const {
    std::string text(context);
    text += ": ";
    text += message_;
    return Error(std::move(text));
  }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
};

// The error side of a `Result`, as `std::unexpected` is for `std::expected`.
struct Unexpected {
  Error error;
};

inline Unexpected Fail(Error error) {
  return Unexpected{std::move(error)};
}
inline Unexpected Fail(std::string message) {
  return Unexpected{Error(std::move(message))};
}
inline Unexpected Fail(const char* message) {
  return Unexpected{Error(std::string(message))};
}

template <typename T>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = Error;

  Result() requires std::is_default_constructible_v<T>
      : state_(std::in_place_index<0>) {}
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <typename U>
  requires(std::is_constructible_v<T, U&&> &&
           !std::is_same_v<std::remove_cvref_t<U>, Result> &&
           !std::is_same_v<std::remove_cvref_t<U>, Unexpected> &&
           !std::is_same_v<std::remove_cvref_t<U>, T>) Result(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Unexpected failure)
      : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

  template <typename U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;
  using error_type = Error;

  Result() = default;
  Result(Unexpected failure)
      : error_(std::move(failure.error)), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  void value() const {}
  void operator*() const {}
  const Error& error() const& { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace base
