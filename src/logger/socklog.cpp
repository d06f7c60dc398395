/*
 * Sends log records as JSON over a TCP or UDP socket. `NewSocketLogWriter` connects first and then
 * starts one task; logging callers only push records into the bounded queue, and the task takes
 * them in batches, encodes them and writes them to the socket. The descriptor is closed by the
 * task when it ends, or by the factory if the task could not be started. The first failed write
 * ends the task, and later records are dropped.
 */
#include "logger/socklog.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "logger/fdio.hpp"
#include "platform/base/format.hpp"
#include "platform/base/json.hpp"

namespace logger {

namespace {

struct Network {
  int family = AF_UNSPEC;
  int type = SOCK_STREAM;
};

base::Result<Network> parseNetwork(std::string_view protocol) {
  if (protocol == "tcp") {
    return Network{AF_UNSPEC, SOCK_STREAM};
  }
  if (protocol == "tcp4") {
    return Network{AF_INET, SOCK_STREAM};
  }
  if (protocol == "tcp6") {
    return Network{AF_INET6, SOCK_STREAM};
  }
  if (protocol == "udp") {
    return Network{AF_UNSPEC, SOCK_DGRAM};
  }
  if (protocol == "udp4") {
    return Network{AF_INET, SOCK_DGRAM};
  }
  if (protocol == "udp6") {
    return Network{AF_INET6, SOCK_DGRAM};
  }
  return base::Fail("unknown network " + std::string(protocol));
}

struct HostPort {
  std::string host;
  std::string port;
};

// Splits "host:port" or "[host]:port"; the host may be empty.
base::Result<HostPort> splitHostPort(std::string_view endpoint) {
  const std::string context = "address " + std::string(endpoint);
  // The host and port go to `getaddrinfo` as C strings, which would end silently at a NUL byte.
  if (endpoint.find('\0') != std::string_view::npos) {
    return base::Fail(context + ": invalid address");
  }
  std::string_view host;
  std::string_view rest;
  if (!endpoint.empty() && endpoint[0] == '[') {
    const std::size_t close = endpoint.find(']');
    if (close == std::string_view::npos) {
      return base::Fail(context + ": missing ']' in address");
    }
    // "[::1]:80" has `close` at 4, which gives the host "::1" and the rest ":80".
    host = endpoint.substr(1, close - 1);
    rest = endpoint.substr(close + 1);
    if (rest.empty() || rest[0] != ':') {
      return base::Fail(context + ": missing port in address");
    }
  } else {
    const std::size_t colon = endpoint.rfind(':');
    if (colon == std::string_view::npos) {
      return base::Fail(context + ": missing port in address");
    }
    host = endpoint.substr(0, colon);
    // An IPv6 address needs brackets: "::1:80" splits at the last colon into "::1" and ":80", and
    // the colons left in the host get it refused.
    if (host.find(':') != std::string_view::npos) {
      return base::Fail(context + ": too many colons in address");
    }
    rest = endpoint.substr(colon);
  }
  return HostPort{std::string(host), std::string(rest.substr(1))};
}

base::Result<int> dial(std::string_view protocol, std::string_view endpoint) {
  const std::string context =
      "dial " + std::string(protocol) + " " + std::string(endpoint);
  auto network = parseNetwork(protocol);
  if (!network) {
    return base::Fail("dial " + std::string(protocol) + ": " +
                      network.error().message());
  }
  auto address = splitHostPort(endpoint);
  if (!address) {
    return base::Fail(address.error().Wrap(context));
  }

  addrinfo hints{};
  hints.ai_family = network->family;
  hints.ai_socktype = network->type;
  addrinfo* found = nullptr;
  // With a null node and no AI_PASSIVE flag the lookup gives the loopback address, so an empty
  // host means this machine.
  const int status =
      ::getaddrinfo(address->host.empty() ? nullptr : address->host.c_str(),
                    address->port.c_str(), &hints, &found);
  if (status != 0) {
    return base::Fail(context + ": lookup " + address->host + ": " +
                      ::gai_strerror(status));
  }
  int last_error = EADDRNOTAVAIL;
  int fd = -1;
  for (const addrinfo* candidate = found; candidate != nullptr;
       candidate = candidate->ai_next) {
    fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC,
                  candidate->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    int result;
    do {
      result = ::connect(fd, candidate->ai_addr, candidate->ai_addrlen);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
      break;
    }
    // Saved before `close`, which may overwrite errno.
    last_error = errno;
    ::close(fd);
    // Marks the candidate as failed; after the last one, the check below the loop would otherwise
    // take the closed descriptor for a connection.
    fd = -1;
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    return base::Fail(context + ": connect: " + ErrnoText(last_error));
  }
  return fd;
}

base::Error sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // No SIGPIPE: a peer that went away is an error to report, not a
    // reason to end the process.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return base::Error(ErrnoText(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return base::Error();
}

}  // namespace

std::string FormatRfc3339Nano(const Time& time) {
  const CivilTime civil = ToCivil(time);
  std::string text =
      base::Format("%04d-%02d-%02dT%02d:%02d:%02d", civil.year, civil.month,
                   civil.day, civil.hour, civil.minute, civil.second);
  if (civil.nanos != 0) {
    std::string fraction = base::Format(".%09d", civil.nanos);
    // 500000000 nanoseconds become ".5". The value is not zero here, so a nonzero digit stops the
    // loop before it reaches the point.
    while (fraction.back() == '0') {
      fraction.pop_back();
    }
    text += fraction;
  }
  if (time.offset == 0) {
    text += 'Z';
  } else {
    // The sign is written separately, so the division works on the absolute value: -19800 gives
    // 330 minutes and "-05:30". Odd seconds are cut off.
    const int minutes = std::abs(time.offset) / 60;
    text += base::Format("%s%02d:%02d", time.offset < 0 ? "-" : "+",
                         minutes / 60, minutes % 60);
  }
  return text;
}

// The object ends without a line feed or other separator, so on a stream the records follow each
// other directly.
std::string EncodeRecordJson(const LogRecord& record) {
  std::string json = "{\"Level\":";
  json += std::to_string(static_cast<int>(record.level));
  json += ",\"Created\":\"";
  json += FormatRfc3339Nano(record.created);
  json += "\",\"Source\":";
  json += base::QuoteJson(record.source);
  json += ",\"Message\":";
  json += base::QuoteJson(record.message);
  json += '}';
  return json;
}

SocketLogWriter::SocketLogWriter(std::string protocol, std::string endpoint,
                                 int fd)
    : protocol_(std::move(protocol)),
      endpoint_(std::move(endpoint)),
      fd_(fd),
      queue_(kLogBufferLength) {}

SocketLogWriter::~SocketLogWriter() {
  // The queue must be closed first, or the task would keep waiting for records and `Wait` would
  // not return. The wait keeps the members alive while the task uses them.
  Close();
  task_.Wait();
}

void SocketLogWriter::Close() {
  queue_.Close();
}

// Blocks while the queue is full, so a slow peer holds up the caller. A refused record is dropped
// without a report.
void SocketLogWriter::LogWrite(RecordPtr record) {
  (void)queue_.Push(std::move(record));
}

void SocketLogWriter::Wait() {
  task_.Wait();
}

bool SocketLogWriter::WaitFor(std::chrono::milliseconds timeout) {
  return task_.WaitFor(timeout);
}

void SocketLogWriter::run() {
  std::vector<RecordPtr> batch;
  batch.reserve(kLogBufferLength);
  for (bool failed = false; !failed;) {
    // `Take` appends, so an old batch left here would be sent again.
    batch.clear();
    if (queue_.Take(batch) == RecordQueue::Taken::kEnd) {
      break;
    }
    for (const RecordPtr& record : batch) {
      const std::string json = EncodeRecordJson(*record);
      if (base::Error error = sendAll(fd_, json)) {
        const std::string reason =
            "write " + protocol_ + " " + endpoint_ + ": " + error.message();
        WriteStderr(base::Format("SocketLogWriter(%q): %s", endpoint_, reason));
        failed = true;
        break;
      }
    }
  }
  // Needed after a failed write: callers blocked on the full queue would otherwise wait for a
  // reader that is gone.
  queue_.Stop();
  // Closing tells a stream peer that no more records come.
  ::close(fd_);
}

std::shared_ptr<SocketLogWriter> NewSocketLogWriter(std::string_view protocol,
                                                    std::string_view endpoint) {
  auto fd = dial(protocol, endpoint);
  if (!fd) {
    WriteStderr(base::Format("NewSocketLogWriter(%q): %s\n", endpoint,
                             fd.error().message()));
    return nullptr;
  }
  std::shared_ptr<SocketLogWriter> writer(
      new SocketLogWriter(std::string(protocol), std::string(endpoint), *fd));
  // The task holds a plain pointer, because a shared one would keep the writer alive until
  // somebody closed it. The destructor waits for the task, so the pointer stays valid as long as
  // `run` uses it.
  if (!writer->task_.Start([raw = writer.get()] { raw->run(); })) {
    ::close(*fd);
    WriteStderr(base::Format("NewSocketLogWriter(%q): %s\n", endpoint,
                             "cannot start the writer task"));
    return nullptr;
  }
  return writer;
}

}  // namespace logger
