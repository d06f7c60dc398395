#pragma once
// The XML configuration of a logger. A document's root element (any name)
// holds "filter" elements:
//
//   <logging>
//     <filter enabled="true">
//       <tag>file</tag>
//       <type>file</type>          console, file, xml or socket
//       <level>INFO</level>        FINEST ... CRITICAL
//       <property name="filename">app.log</property>
//       <property name="maxsize">10M</property>
//     </filter>
//   </logging>
//
// Loading is strict: any error in a filter's description, and a file that
// cannot be read or parsed, ends the process with status 1 after its
// messages on the standard error stream. Unknown properties draw a warning.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "logger/core.hpp"
#include "logger/filelog.hpp"

namespace logger {

// Reads `text` as a signed decimal integer. A last character K, M or G (in
// either case) of a text of at least two characters multiplies by
// `multiplier`, its square or its cube. Not a number: 0. Products beyond the
// 64-bit range are clamped to it.
std::int64_t StrToNumSuffix(std::string_view text, std::int64_t multiplier);

// What a filter's description asks its writer to be.
struct WriterSettings {
  enum class Kind { kConsole, kFile, kXml, kSocket };
  Kind kind = Kind::kConsole;
  std::string filename;                     // kFile, kXml
  std::string format{kDefaultFilePattern};  // kFile
  bool rotate = false;                      // kFile, kXml
  bool daily = false;                       // kFile, kXml
  std::int64_t maxsize = 0;                 // kFile, kXml
  std::int64_t maxlines = 0;                // kFile, kXml ("maxrecords")
  std::string protocol = "udp";             // kSocket
  std::string endpoint;                     // kSocket

  friend bool operator==(const WriterSettings&,
                         const WriterSettings&) = default;
};

// The writer `settings` describes, started; null after the writer's own
// creation message when it cannot be created.
std::shared_ptr<LogWriter> CreateWriter(const WriterSettings& settings);

// Where the loader's messages go and how it makes writers. Tests and the
// fuzz target replace both, so nothing touches files or the network.
struct ConfigEnvironment {
  // Takes each message, line feed included, as soon as it is known.
  std::function<void(std::string_view)> report;
  // As `CreateWriter`.
  std::function<std::shared_ptr<LogWriter>(const WriterSettings&)> create;
};

// Messages to the standard error stream, writers from `CreateWriter`.
ConfigEnvironment SystemConfigEnvironment();

// Adds the filters that the XML document `contents` describes to `logger`;
// `filename` only names the document in messages. Returns false where
// `Logger::LoadConfiguration` ends the process; the filters before the
// failing one stay added. A filter whose writer cannot be created is an
// error too.
[[nodiscard]] bool ApplyConfiguration(Logger& logger, std::string_view filename,
                                      std::string_view contents,
                                      const ConfigEnvironment& environment);

}  // namespace logger
