// The dates of the discard filter come from the user and from the service's
// JSON: read NUL-separated parts as the start and end dates (raw JSON, then
// as plain text), the log type and the account switch, and check that what
// was read survives its own JSON text unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "service/filter.hpp"
#include "service/timestamp.hpp"

namespace {

std::string_view nextPart(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string_view part = rest.substr(0, end);
  rest =
      end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return part;
}

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// A date read from JSON or text reads back the same from what it writes.
void checkDate(service::Timestamp& date, std::string_view bytes) {
  if (!date.UnmarshalJSON(bytes)) {
    service::Timestamp again;
    require(!again.UnmarshalJSON(date.MarshalJSON()) && again == date);
  } else {
    require(date.IsZero());
  }
  service::Timestamp plain;
  if (!plain.Parse(bytes)) {
    require(plain.String() == bytes);
    service::Timestamp quoted;
    require(!quoted.UnmarshalJSON("\"" + std::string(bytes) + "\"") &&
            quoted == plain);
  } else {
    require(plain.IsZero());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  service::RangeTypeAccount filter;
  checkDate(filter.Start, nextPart(rest));
  checkDate(filter.End, nextPart(rest));
  filter.Type = std::string(nextPart(rest));
  filter.AtAccountLevel = !nextPart(rest).empty();

  const std::string text = filter.String();
  nlohmann::json decoded;
  require(!base::DecodeJson(text, decoded) && decoded.is_object());
  service::Timestamp start;
  service::Timestamp end;
  require(!start.UnmarshalJSON(decoded["Start"].dump()) &&
          start == filter.Start);
  require(!end.UnmarshalJSON(decoded["End"].dump()) && end == filter.End);
  require(decoded.contains("AtAccountLevel") == filter.AtAccountLevel);
  require(decoded.contains("Type") == !filter.Type.empty());
  return 0;
}
