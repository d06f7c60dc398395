/*
 * Exercises the socket writer over real loopback sockets. The connection tests bind a LocalSocket,
 * pass its endpoint to NewSocketLogWriter and check on the receiving side what the writer's task
 * sent, or on standard error what it reported. The time and JSON encoders are called directly,
 * without a socket. Readable and WaitFor bound the waits for data and for the end of the task by
 * kDeadline, so a silent writer fails a test instead of hanging it there.
 */
#include "logger/socklog.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "logger/test_support.hpp"

namespace logger {
namespace {

using testing::kDeadline;
using testing::MakeRecord;
using testing::March14;
using testing::Shared;

// A socket bound to a free loopback port; closed at the end of the test.
class LocalSocket {
 public:
  explicit LocalSocket(int type) {
    fd_ = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
        0) {
      return;
    }
    // The size goes in as the room available and comes back as the length used, so it must be set
    // before the call. The address then holds the port the kernel picked.
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~LocalSocket() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int fd() const { return fd_; }
  std::string Endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Waits until `fd` is readable; false after the deadline.
bool Readable(int fd) {
  // A hang-up or an error also makes poll return 1, so true means that a read will not block, not
  // that bytes are waiting. A timeout gives 0 and a failed poll gives -1, both false here.
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(kDeadline.count())) == 1;
}

TEST(SocketWriter, FormatsTimesAsRfc3339WithTrimmedFraction) {
  struct Case {
    Time time;
    std::string_view want;
  };
  // 1'000 nanoseconds are one microsecond, hence six digits. An offset of -16200 seconds is -04:30
  // and turns 09:05:07 into 04:35:07. The GMT case shows that a zero offset gives Z whatever the
  // zone is called.
  const Case cases[] = {
      {March14(), "2017-03-14T09:05:07Z"},
      {March14(500'000'000), "2017-03-14T09:05:07.5Z"},
      {March14(123'456'789), "2017-03-14T09:05:07.123456789Z"},
      {March14(1'000, 3600, "CET"), "2017-03-14T10:05:07.000001+01:00"},
      {March14(0, -16200, "X"), "2017-03-14T04:35:07-04:30"},
      {March14(0, 0, "GMT"), "2017-03-14T09:05:07Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatRfc3339Nano(c.time), c.want);
  }
}

TEST(SocketWriter, EncodesRecordInKeyOrderWithHtmlSafeEscapes) {
  const LogRecord record =
      MakeRecord(Level::kError, "<a href=\"x\"> & \"b\"\n\t\\",
                 March14(250'000'000, 3600, "CET"), "f:1");
  EXPECT_EQ(EncodeRecordJson(record),
            "{\"Level\":6,\"Created\":\"2017-03-14T10:05:07.25+01:00\","
            "\"Source\":\"f:1\",\"Message\":\"\\u003ca href=\\\"x\\\"\\u003e "
            "\\u0026 \\\"b\\\"\\n\\t\\\\\"}");
}

TEST(SocketWriter, StreamsObjectsBackToBackAndClosesTheConnection) {
  LocalSocket listener(SOCK_STREAM);
  // With a backlog the kernel completes the connection by itself, so NewSocketLogWriter can return
  // before this same thread gets to accept4.
  ASSERT_EQ(::listen(listener.fd(), 1), 0);
  auto writer = NewSocketLogWriter("tcp", listener.Endpoint());
  ASSERT_NE(writer, nullptr);
  const int peer = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(peer, 0);
  writer->LogWrite(Shared(MakeRecord(Level::kInfo, "one")));
  // An empty source must still appear as a "Source" key with an empty string.
  writer->LogWrite(Shared(MakeRecord(Level::kDebug, "two", March14(), "")));
  // Closing before anything is read checks that records already queued are still sent.
  writer->Close();

  std::string received;
  char buffer[4096];
  // A stream keeps no object boundaries, so one read may return part of an object or both. Only a
  // read of 0 bytes ends the loop, and that needs the writer to close its side.
  for (;;) {
    ASSERT_TRUE(Readable(peer));
    const ssize_t n = ::read(peer, buffer, sizeof buffer);
    ASSERT_GE(n, 0);
    if (n == 0) {
      break;
    }
    received.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(peer);
  ASSERT_TRUE(writer->WaitFor(kDeadline));
  EXPECT_EQ(received,
            "{\"Level\":4,\"Created\":\"2017-03-14T09:05:07Z\",\"Source\":"
            "\"worker.run:42\",\"Message\":\"one\"}"
            "{\"Level\":2,\"Created\":\"2017-03-14T09:05:07Z\",\"Source\":"
            "\"\",\"Message\":\"two\"}");
}

TEST(SocketWriter, SendsOneDatagramPerRecord) {
  LocalSocket receiver(SOCK_DGRAM);
  auto writer = NewSocketLogWriter("udp", receiver.Endpoint());
  ASSERT_NE(writer, nullptr);
  writer->LogWrite(Shared(MakeRecord(Level::kInfo, "one")));
  writer->LogWrite(Shared(MakeRecord(Level::kInfo, "two")));
  std::vector<std::string> datagrams;
  char buffer[4096];
  // Each recv takes exactly one datagram, so two records joined in one would leave the second wait
  // to time out. The buffer is far larger than either object, because recv cuts off what does not
  // fit.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(Readable(receiver.fd()));
    const ssize_t n = ::recv(receiver.fd(), buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    datagrams.emplace_back(buffer, static_cast<std::size_t>(n));
  }
  writer->Close();
  ASSERT_TRUE(writer->WaitFor(kDeadline));
  const std::string prefix =
      "{\"Level\":4,\"Created\":\"2017-03-14T09:05:07Z\",\"Source\":"
      "\"worker.run:42\",\"Message\":";
  EXPECT_EQ(datagrams, (std::vector<std::string>{prefix + "\"one\"}",
                                                 prefix + "\"two\"}"}));
}

TEST(SocketWriter, FailedConnectionReportsAndGivesNoWriter) {
  // Bound but not listening: connecting is refused.
  LocalSocket closed(SOCK_STREAM);
  struct Case {
    std::string protocol;
    std::string endpoint;
    std::string want;
  };
  // Only the first case gets as far as connecting. The others are refused for an unknown protocol
  // name, a missing port, or an IPv6 address without brackets, whose colons cannot be told from
  // the one before the port.
  const Case cases[] = {
      {"tcp", closed.Endpoint(),
       "NewSocketLogWriter(\"" + closed.Endpoint() + "\"): dial tcp " +
           closed.Endpoint() + ": connect: Connection refused\n"},
      {"bogus", "127.0.0.1:1",
       "NewSocketLogWriter(\"127.0.0.1:1\"): dial bogus: unknown network "
       "bogus\n"},
      {"udp", "127.0.0.1",
       "NewSocketLogWriter(\"127.0.0.1\"): dial udp 127.0.0.1: address "
       "127.0.0.1: missing port in address\n"},
      {"tcp", "::1:80",
       "NewSocketLogWriter(\"::1:80\"): dial tcp ::1:80: address ::1:80: too "
       "many colons in address\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol + " " + c.endpoint);
    ::testing::internal::CaptureStderr();
    auto writer = NewSocketLogWriter(c.protocol, c.endpoint);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(writer, nullptr);
    EXPECT_EQ(err, c.want);
  }
}

TEST(SocketWriter, LostPeerStopsTheTaskWithoutBlockingCallers) {
  LocalSocket listener(SOCK_STREAM);
  ASSERT_EQ(::listen(listener.fd(), 1), 0);
  auto writer = NewSocketLogWriter("tcp", listener.Endpoint());
  ASSERT_NE(writer, nullptr);
  const int peer = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(peer, 0);
  // Reset rather than close politely, so the next send fails.
  linger reset{1, 0};
  ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(peer);

  ::testing::internal::CaptureStderr();
  // The records are written from a second thread, so that a LogWrite that blocks shows up as a
  // missed deadline below.
  auto flood = std::async(std::launch::async, [&] {
    // Each record is sent only after the reset has arrived or fails later;
    // either way the task stops at the first failed send.
    for (int i = 0; i < 10000 && !writer->WaitFor(std::chrono::milliseconds(0));
         ++i) {
      writer->LogWrite(Shared(MakeRecord(Level::kInfo, "lost")));
    }
    // The task has normally ended by now and takes nothing more. This is more than
    // kLogBufferLength records, so a LogWrite that waited for room would get stuck here.
    for (std::size_t i = 0; i < 4 * kLogBufferLength; ++i) {
      writer->LogWrite(Shared(MakeRecord(Level::kInfo, "after")));
    }
  });
  const bool flood_done =
      flood.wait_for(kDeadline) == std::future_status::ready;
  const bool task_ended = writer->WaitFor(kDeadline);
  writer->Close();
  // The lambda uses writer by reference and may still cause output, so it has to finish before the
  // capture ends.
  flood.wait();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(flood_done);
  EXPECT_TRUE(task_ended);
  const std::string prefix = "SocketLogWriter(\"" + listener.Endpoint() +
                             "\"): write tcp " + listener.Endpoint() + ": ";
  // The reason after the prefix depends on when the reset is noticed, so only its presence is
  // checked. This also guarantees that err is not empty when back() is called.
  ASSERT_GT(err.size(), prefix.size()) << err;
  EXPECT_EQ(err.substr(0, prefix.size()), prefix);
  // Unlike the report of a failed connection, this one ends without a line feed.
  EXPECT_NE(err.back(), '\n');
}

}  // namespace
}  // namespace logger
