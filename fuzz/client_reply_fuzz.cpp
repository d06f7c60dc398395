// The service client's replies and dates are untrusted bytes: read them as a
// token answer, as a discard answer drawn as its table, and as the dates of
// a filter.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/base/json.hpp"
#include "platform/base/json_value.hpp"
#include "service/client/logging.hpp"
#include "service/client/util.hpp"
#include "service/timestamp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  (void)service::client::DecodeTokenAnswer(bytes);

  nlohmann::json answer;
  if (!base::DecodeJson(bytes, answer)) {
    (void)base::CheckObjectListMap(answer);
    std::ostringstream out;
    service::client::PrintJsonList({"Alias", "Type", "Status", "Message"},
                                   base::Member(answer, "LogStatus"), out);
  }

  service::Timestamp date;
  if (!date.UnmarshalJSON(bytes)) {
    (void)date.MarshalJSON();
  }
  if (!date.Parse(bytes)) {
    (void)date.String();
  }
  return 0;
}
