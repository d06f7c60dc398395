#include "platform/progress/bar.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "platform/progress/line.hpp"

namespace progress {

int ConsoleWidth(int fd) {
  winsize size{};
  if (::isatty(fd) == 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 ||
      size.ws_col == 0) {
    return 0;
  }
  return static_cast<int>(size.ws_col) - 1;
}

Bar::Bar(std::int64_t expected, int width, Writer write,
         std::function<Clock::time_point()> now)
    : expected_(expected),
      width_(width),
      write_(std::move(write)),
      now_(std::move(now)) {}

Bar::~Bar() {
  Stop();
}

void Bar::Start() {
  std::lock_guard lock(mutex_);
  if (closed_ || started_) {
    return;
  }
  started_ = true;
  start_ = now_();
  draw(false);
  thread_ = std::thread([this] { run(); });
}

void Bar::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, kRedrawEvery);
    if (!stopping_) {
      draw(false);
    }
  }
}

void Bar::stopThread() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    thread = std::move(thread_);
  }
  wake_.notify_all();
  if (thread.joinable()) {
    thread.join();
  }
}

void Bar::draw(bool finished) {
  std::string text = "\r";
  text += Line(received_.load(std::memory_order_relaxed), expected_,
               now_() - start_, width_, finished);
  write_(text);
}

void Bar::close(bool draw_first, bool finished) {
  stopThread();
  std::lock_guard lock(mutex_);
  if (closed_) {
    return;
  }
  closed_ = true;
  if (draw_first && started_) {
    draw(finished);
    write_("\n");
  }
}

void Bar::Finish() {
  close(true, true);
}
void Bar::Interrupt() {
  close(true, false);
}
void Bar::Stop() {
  close(false, false);
}

}  // namespace progress
