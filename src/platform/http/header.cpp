/*
 * Keeps header lists searchable by bringing each name into one canonical spelling, both when it is
 * stored and when it is looked up, so that entries compare by plain equality. This holds only
 * while the list is filled through these functions or with names already canonical; an entry
 * stored under another spelling is not found. Adding and setting do not validate, so a caller that
 * needs valid names and values has to call the two checks itself.
 */
#include "platform/http/header.hpp"

#include <algorithm>

#include "platform/base/ascii.hpp"

namespace http {
namespace {

bool isTokenChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') {
    return true;
  }
  if (c >= 'A' && c <= 'Z') {
    return true;
  }
  if (c >= '0' && c <= '9') {
    return true;
  }
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

}  // namespace

bool ValidHeaderName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return isTokenChar(static_cast<unsigned char>(c));
  });
}

bool ValidHeaderValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    // Where char is signed, a byte such as 0xc3 would be negative and fall below 0x20; the cast
    // keeps UTF-8 values valid.
    auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7f;
  });
}

std::string CanonicalHeaderKey(std::string_view name) {
  if (!ValidHeaderName(name)) {
    return std::string(name);
  }
  std::string key(name);
  bool upper = true;
  for (char& c : key) {
    c = upper ? base::AsciiUpper(c) : base::AsciiLower(c);
    // Any character uses up the flag, not just a letter: in "1st-try" the digit takes it, so the
    // "s" stays small and only the "t" after the hyphen is raised.
    upper = c == '-';
  }
  return key;
}

std::string GetHeader(const Headers& headers, std::string_view name) {
  std::string key = CanonicalHeaderKey(name);
  for (const auto& [header_name, value] : headers) {
    if (header_name == key) {
      return value;
    }
  }
  return {};
}

bool HasHeader(const Headers& headers, std::string_view name) {
  std::string key = CanonicalHeaderKey(name);
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& header) { return header.first == key; });
}

void SetHeader(Headers& headers, std::string_view name, std::string value) {
  // The new entry goes to the end, not to the old one's place. `name` must not view a string
  // inside `headers`, as it is read again after the removal.
  DelHeader(headers, name);
  headers.emplace_back(CanonicalHeaderKey(name), std::move(value));
}

void AddHeader(Headers& headers, std::string_view name, std::string value) {
  headers.emplace_back(CanonicalHeaderKey(name), std::move(value));
}

void DelHeader(Headers& headers, std::string_view name) {
  std::string key = CanonicalHeaderKey(name);
  std::erase_if(headers,
                [&](const auto& header) { return header.first == key; });
}

std::string WithoutBearer(std::string token) {
  constexpr std::string_view kBearer = "bearer ";
  // Removes the prefix once: "bearer bearer x" becomes "bearer x".
  if (token.starts_with(kBearer)) {
    token.erase(0, kBearer.size());
  }
  return token;
}

}  // namespace http
