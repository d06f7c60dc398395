/*
 * Draws from a background thread and from the caller, with one mutex keeping their writes and the
 * state flags in step. `Start` launches `run`, which wakes at intervals to draw the current count.
 * `Finish`, `Interrupt`, `Stop` and the destructor all end in `close`, where the first call
 * decides what is drawn last and later ones write nothing.
 */
#include "platform/progress/bar.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "platform/progress/line.hpp"

namespace progress {

int ConsoleWidth(int fd) {
  winsize size{};
  // Fails on anything but a terminal, so no separate check is needed on
  // the redraw path.
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return 0;
  }
  // A line filling the last column could wrap, and a carriage return would not get back to its
  // start. 80 columns give 79.
  return static_cast<int>(size.ws_col) - 1;
}

Display DisplayOf(int fd) {
  if (::isatty(fd) == 0) {
    return {};
  }
  return {true, [fd] { return ConsoleWidth(fd); }};
}

Bar::Bar(std::int64_t expected, Display display, Writer write,
         std::function<Clock::time_point()> now)
    : expected_(expected),
      display_(std::move(display)),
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
  last_line_ = start_;
  if (display_.terminal) {
    write_("\r" + render(false));
  }
  // The new thread blocks on `mutex_` until this call returns, so the first draw comes before any
  // redraw.
  thread_ = std::thread([this] { run(); });
}

void Bar::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, kRedrawEvery);
    // The wait releases the lock, so `stopping_` may have changed meanwhile.
    if (stopping_) {
      break;
    }
    if (display_.terminal) {
      write_("\r" + render(false));
    } else if (now_() - last_line_ >= kLineEvery) {
      last_line_ = now_();
      write_(render(false) + "\n");
    }
  }
}

void Bar::stopThread() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Taking the thread out under the lock leaves a second caller nothing to join. The join itself
    // must happen unlocked, because `run` needs the mutex to see `stopping_` and leave.
    thread = std::move(thread_);
  }
  wake_.notify_all();
  if (thread.joinable()) {
    thread.join();
  }
}

std::string Bar::render(bool finished) {
  const int width = display_.width ? display_.width() : 0;
  std::string line = Line(received_.load(std::memory_order_relaxed), expected_,
                          now_() - start_, width, finished);
  // Without a width from the terminal, a shorter redraw must still cover
  // every character of the longest one before it.
  if (display_.terminal && width <= 0) {
    if (line.size() < longest_) {
      line.resize(longest_, ' ');
    }
    longest_ = line.size();
  }
  return line;
}

void Bar::Say(std::string_view text) {
  std::lock_guard lock(mutex_);
  std::string out(text);
  if (!display_.terminal || !started_ || closed_) {
    write_(out + "\n");
    return;
  }
  // Blanks over the rest of the progress line, which follows on the next
  // line as it stands.
  const int width = display_.width ? display_.width() : 0;
  // At width 30, "note" gets 26 blanks; text longer than the cover is not cut.
  const std::size_t cover =
      width > 0 ? static_cast<std::size_t>(width) : longest_;
  if (out.size() < cover) {
    out.resize(cover, ' ');
  }
  write_("\r" + out + "\n\r" + render(false));
}

void Bar::close(bool draw_first, bool finished) {
  stopThread();
  std::lock_guard lock(mutex_);
  if (closed_) {
    return;
  }
  closed_ = true;
  if (draw_first && started_) {
    write_((display_.terminal ? "\r" : "") + render(finished) + "\n");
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
