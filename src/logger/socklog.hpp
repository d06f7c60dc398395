#pragma once
// The socket writer: each record as one JSON object over a network
// connection, written by the writer's own task.
//
//   {"Level":2,"Created":"2017-03-14T09:05:07.5+01:00","Source":"f:1","Message":"hi"}
//
// Over a stream connection the objects follow each other directly; over a
// datagram connection each object is one datagram.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "logger/core.hpp"
#include "logger/queue.hpp"

namespace logger {

// The time as RFC 3339 text with up to nine fractional digits, trailing
// zeros dropped, and the zone offset or Z for UTC.
std::string FormatRfc3339Nano(const Time& time);

// The JSON object for `record`: keys "Level", "Created", "Source",
// "Message" in this order; "<", ">" and "&" escaped as \u003c, \u003e and
// \u0026.
std::string EncodeRecordJson(const LogRecord& record);

class SocketLogWriter final : public LogWriter {
 public:
  ~SocketLogWriter() override;

  void Close() override;
  void LogWrite(RecordPtr record) override;
  void Wait() override;
  [[nodiscard]] bool WaitFor(std::chrono::milliseconds timeout) override;

 private:
  friend std::shared_ptr<SocketLogWriter> NewSocketLogWriter(
      std::string_view protocol, std::string_view endpoint);
  SocketLogWriter(std::string protocol, std::string endpoint, int fd);

  void run();

  const std::string protocol_;
  const std::string endpoint_;
  const int fd_;  // Used only by the task; closed when it ends.
  RecordQueue queue_;
  Task task_;
};

// Connects to `endpoint` ("host:port", "[v6 address]:port") over
// `protocol` ("tcp", "tcp4", "tcp6", "udp", "udp4", "udp6") and starts the
// writer's task. On failure writes "NewSocketLogWriter(<quoted endpoint>):
// <error>" to the standard error stream and returns null.
std::shared_ptr<SocketLogWriter> NewSocketLogWriter(std::string_view protocol,
                                                    std::string_view endpoint);

}  // namespace logger
