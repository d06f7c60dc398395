/*
 * Turns JSON text into a tree of values in two passes. DecodeJson runs checkJsonSyntax over the
 * whole text first, and only accepted text reaches Builder, which therefore steps over brackets,
 * colons and escapes without checking them again. Builder's reading methods share one cursor,
 * pos_, and each leaves it just past what it has read. Open containers sit on an explicit stack
 * instead of in recursive calls. A number too large for a double does not stop the walk: the first
 * such error is kept and returned along with the finished tree.
 */
#include "platform/base/json.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/base/ascii.hpp"
#include "platform/base/json_internal.hpp"
#include "platform/base/utf8.hpp"

namespace base {
namespace {

using Json = nlohmann::json;

// Reads \uXXXX at `s` (already checked by the scanner), or -1.
int readU4(std::string_view s) {
  // The length test matters because string() also probes here for a second escape, where perhaps
  // only the closing quote is left; -1 then means that no escape follows.
  if (s.size() < 6 || s[0] != '\\' || s[1] != 'u') {
    return -1;
  }
  int r = 0;
  for (int i = 2; i < 6; ++i) {
    if (!isHex(static_cast<unsigned char>(s[static_cast<std::size_t>(i)]))) {
      return -1;
    }
    // Four digits add up from the left: 00e9 gives 0, 0, 14 and then 14 * 16 + 9 = 233.
    r = r * 16 + HexDigitValue(s[static_cast<std::size_t>(i)]);
  }
  return r;
}

// Builds values from input the scanner has accepted.
class Builder {
 public:
  explicit Builder(std::string_view data) : data_(data) {}

  // Alternates two steps: value() fills the current slot, then the inner loop reads what follows
  // it. In [1,[2]] the comma opens a second slot, value() enters the inner list, and after the 2
  // both closing brackets are popped in one run of the inner loop.
  Error Build(Json& out) {
    // Open containers, outermost first. The pointers stay valid because only the innermost array
    // grows, and anything opened inside its earlier elements has been popped by then.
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
            // The null is a placeholder, so that the next element has a place in the array before
            // it is read.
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

  // Expects `pos_` at or before a key's opening quote and leaves it just after the colon, ready
  // for value().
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
    // Takes any byte that can occur in a number, whatever the order; the syntax check has already
    // made sure that the run is one well-formed number.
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
    // from_chars gives the same code for too large and too small and leaves `value` unchanged, so
    // the text itself has to tell the two apart.
    if (r.ec == std::errc::result_out_of_range) {
      if (overflows(text)) {
        // Only the first number is reported; later ones just become null.
        if (!first_error_) {
          first_error_ =
              Error("json: cannot unmarshal number " + std::string(text) +
                    " into Go value of type float64");
        }
        slot = nullptr;
        return;
      }
      // Too close to zero is no error, and the sign survives: -1e-400 becomes -0.0.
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
        // Digits are dropped once the value has reached 100000000, so an exponent of any length
        // fits: twelve nines are held as 999999999.
        if (exponent < 100000000) {
          exponent = exponent * 10 + (text[i] - '0');
        }
      }
      if (negative) {
        exponent = -exponent;
      }
    }
    // 1e400 gives 1 + 400 = 401, 1000e-400 gives 4 - 400 = -396, and 0.001e312 has two leading
    // zeros and gives 312 - 2 = 310. The sign is enough, since the caller asks only about numbers
    // already known to be out of range.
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
            // `pos_` is already past the escape, so the two-byte step below must not run.
            continue;
          }
          default:  // '"', '\\', '/'
            out += e;
        }
        pos_ += 2;
        continue;
      }
      const DecodedRune d = DecodeRune(data_.substr(pos_));
      // Size 1 marks a byte that is not valid UTF-8. A U+FFFD properly encoded in the input is
      // longer and is copied like other characters.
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

}  // namespace

Error DecodeJson(std::string_view text, Json& target) {
  if (Error error = checkJsonSyntax(text)) {
    return error;
  }
  // Building into a local value keeps `target` as it was until the tree is complete; an
  // out-of-range number still replaces it.
  Json value;
  Error error = Builder(text).Build(value);
  target = std::move(value);
  return error;
}

}  // namespace base
