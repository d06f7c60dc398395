#pragma once
// Ending a transfer on Ctrl-C or a termination request without leaving the
// terminal in the middle of a line. Every byte handed to the destination is
// already written, so nothing needs saving; the process then ends by the
// signal, as the shell expects of an interrupted program.

#include <signal.h>

#include <functional>
#include <thread>

namespace process {

// While alive, SIGINT and SIGTERM (unless ignored) wake a thread of the
// guard's own, which calls `on_signal` and then ends the process by that
// signal. Whichever thread the system picks for the signal only passes it
// on through a pipe, so `on_signal` may lock and write as usual. One guard
// at a time.
class InterruptGuard {
 public:
  explicit InterruptGuard(std::function<void()> on_signal);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  void watch();

  std::function<void()> on_signal_;
  int pipe_[2] = {-1, -1};
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
  bool installed_int_ = false;
  bool installed_term_ = false;
  std::thread thread_;
};

}  // namespace process
