#pragma once
// HTTP header sets as ordered lists of (name, value) pairs. Names are kept in
// canonical form ("x-auth-token" -> "X-Auth-Token", "SESSIONID" ->
// "Sessionid"), so a lookup by any spelling finds the same entries and the
// wire always shows one spelling per name.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Returns `name` with the first letter and every letter after a hyphen in
// upper case and the rest in lower case. A name that is not a valid header
// token (a blank, a colon, a control byte, ...) comes back unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// Returns the first value of `name`, or empty when there is none.
std::string GetHeader(const Headers& headers, std::string_view name);
bool HasHeader(const Headers& headers, std::string_view name);
// Replaces every value of `name` with `value`.
void SetHeader(Headers& headers, std::string_view name, std::string value);
// Adds `value` after any existing values of `name`.
void AddHeader(Headers& headers, std::string_view name, std::string value);
void DelHeader(Headers& headers, std::string_view name);

// `token` without a leading "bearer " (these seven characters exactly, with
// a lower-case b); any other token, "Bearer x" included, comes back as it is.
std::string WithoutBearer(std::string token);

// True when `name` is a non-empty token as header names must be.
bool ValidHeaderName(std::string_view name);
// True when `value` holds no control byte other than a tab, so it cannot
// end the header line early or smuggle in another one.
bool ValidHeaderValue(std::string_view value);

}  // namespace http
