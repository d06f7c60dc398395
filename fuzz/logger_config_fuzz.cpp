// Logger configuration files are untrusted bytes: apply them to a logger
// through the loader's in-memory seam, which returns instead of ending the
// process and hands out writers that touch no file or network. Record
// patterns from the file go through the formatter, the way file writers
// would use them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "logger/config.hpp"
#include "logger/core.hpp"
#include "logger/pattlog.hpp"

namespace {

class NullWriter final : public logger::LogWriter {
 public:
  void Close() override {}
  void LogWrite(logger::RecordPtr /*record*/) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  logger::LogRecord record;
  record.level = logger::Level::kInfo;
  record.source = "fuzz::run:1";
  record.message = "message";

  std::string messages;
  logger::ConfigEnvironment environment{
      [&](std::string_view text) { messages += text; },
      [&](const logger::WriterSettings& settings)
          -> std::shared_ptr<logger::LogWriter> {
        (void)logger::FormatLogRecord(settings.format, &record);
        return std::make_shared<NullWriter>();
      }};

  logger::Logger log;
  (void)logger::ApplyConfiguration(log, "fuzz.xml", bytes, environment);
  log.Log(logger::Level::kCritical, "fuzz::run:2", "after loading");
  log.Close();

  (void)logger::StrToNumSuffix(bytes, 1024);
  return 0;
}
