// Service replies are untrusted bytes: decode them as a status list and as a
// generic value, and draw every table the printers make of them.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/base/json.hpp"
#include "platform/base/reader.hpp"
#include "plugin/commands/render.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ostringstream out;

  base::StringReader status_body(bytes);
  (void)plugin::PrintJsonListMessageByKey(status_body, {"Date", "Count"},
                                          {"Date", "Count"}, out);

  base::StringReader body(bytes);
  nlohmann::json value;
  std::ostringstream echo;
  if (!plugin::ReadJsonEcho(body, value, {}, &echo)) {
    plugin::PrintJson(value, out);
    std::vector<std::string> keys;
    if (value.is_array()) {
      for (const auto& element : value) {
        if (element.is_object()) {
          for (const auto& item : element.items()) {
            keys.push_back(item.key());
          }
          break;
        }
      }
      plugin::PrintJsonList(keys, value, out);
      plugin::PrintJsonListDataByKey(value, keys, keys, out);
    }
    (void)plugin::Sprint(value, " ");
    (void)base::ValueText(value);
  }
  return 0;
}
