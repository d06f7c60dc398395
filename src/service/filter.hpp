#pragma once
// The typed log filter the service's discard call receives: a day range, a
// log type and the account-level switch, with its compact JSON text.

#include <string>

#include "service/timestamp.hpp"

namespace service {

struct DateRange {
  Timestamp Start;
  Timestamp End;
};

struct TypeAccount {
  std::string Type;
  bool AtAccountLevel = false;
};

struct RangeTypeAccount : DateRange, TypeAccount {
  // Compact JSON with the members in the order "Start", "End", "Type",
  // "AtAccountLevel": both dates always, as quoted YYYY-MM-DD; "Type" only
  // when not empty; "AtAccountLevel" only when true. Strings carry the
  // usual escapes plus \u003c, \u003e and \u0026 for <, > and &.
  std::string String() const;
};

}  // namespace service
