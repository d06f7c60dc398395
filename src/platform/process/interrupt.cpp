#include "platform/process/interrupt.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace process {

namespace {

// The write end of the running guard's pipe; -1 when there is none. Lock
// free, so the handler may read it on any thread.
std::atomic<int> g_signal_pipe{-1};
// Handlers between reading `g_signal_pipe` and finishing their write. The
// guard closes the pipe only once this is zero, so a handler on another
// thread never writes its byte to a descriptor number that a later open has
// reused.
std::atomic<int> g_handlers_writing{0};
static_assert(std::atomic<int>::is_always_lock_free);

void passOn(int signal) {
  int saved = errno;
  ++g_handlers_writing;
  unsigned char byte = static_cast<unsigned char>(signal);
  int fd = g_signal_pipe;
  if (fd >= 0) {
    (void)!::write(fd, &byte, 1);
  }
  --g_handlers_writing;
  errno = saved;
}

// Installs `passOn` for `signal` unless the signal is ignored, which the
// process inherited on purpose (as `nohup` does).
bool install(int signal, struct sigaction& previous) {
  if (sigaction(signal, nullptr, &previous) != 0 ||
      previous.sa_handler == SIG_IGN) {
    return false;
  }
  struct sigaction action {};
  action.sa_handler = passOn;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

InterruptGuard::InterruptGuard(std::function<void()> on_signal)
    : on_signal_(std::move(on_signal)) {
  if (::pipe2(pipe_, O_CLOEXEC) != 0) {
    return;
  }
  // A handler must never block, even on a pipe nobody reads any more.
  (void)::fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
  g_signal_pipe = pipe_[1];
  thread_ = std::thread([this] { watch(); });
  installed_int_ = install(SIGINT, previous_int_);
  installed_term_ = install(SIGTERM, previous_term_);
}

InterruptGuard::~InterruptGuard() {
  if (installed_int_) {
    sigaction(SIGINT, &previous_int_, nullptr);
  }
  if (installed_term_) {
    sigaction(SIGTERM, &previous_term_, nullptr);
  }
  g_signal_pipe = -1;
  while (g_handlers_writing != 0) {
    std::this_thread::yield();
  }
  if (pipe_[1] >= 0) {
    // A zero byte is no signal: it tells the watcher to end.
    unsigned char stop = 0;
    (void)!::write(pipe_[1], &stop, 1);
  }
  if (thread_.joinable()) {
    thread_.join();
  }
  for (int fd : pipe_) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

void InterruptGuard::watch() {
  for (;;) {
    unsigned char byte = 0;
    ssize_t got = ::read(pipe_[0], &byte, 1);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0 || byte == 0) {
      return;
    }
    const int signal = byte;
    if (on_signal_) {
      on_signal_();
    }
    // End as the signal would have ended the process without the guard.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    ::_exit(128 + signal);
  }
}

}  // namespace process
