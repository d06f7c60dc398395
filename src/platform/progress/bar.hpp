#pragma once
// The transfer progress line on a terminal: a background thread redraws it
// every 10 ms from a byte count that the copying side adds to without
// locking. The look of the line is line.hpp's.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace progress {

// The columns of the console behind `fd` less one, or 0 when `fd` is not a
// console (then the line has neither bar nor filling).
int ConsoleWidth(int fd);

class Bar {
 public:
  using Clock = std::chrono::steady_clock;
  // Receives each piece of text to show, in order, from one thread at a time.
  using Writer = std::function<void(std::string_view)>;

  static constexpr std::chrono::milliseconds kRedrawEvery{10};

  // `expected` 0 means the total is unknown. `now` is the clock the
  // elapsed time is read from.
  Bar(std::int64_t expected, int width, Writer write,
      std::function<Clock::time_point()> now = Clock::now);
  // Stops the redraw thread without writing anything more.
  ~Bar();
  Bar(const Bar&) = delete;
  Bar& operator=(const Bar&) = delete;

  // Takes the start time, draws the line once and starts redrawing.
  void Start();
  // Counts `bytes` more as received; safe from any thread.
  void Add(std::int64_t bytes) {
    received_.fetch_add(bytes, std::memory_order_relaxed);
  }
  // Stops redrawing, draws the line with the elapsed time and ends it with a
  // line feed.
  void Finish();
  // Stops redrawing, draws the running line once more so it shows every
  // byte counted, and ends it with a line feed: what an interrupted transfer
  // leaves on the terminal.
  void Interrupt();
  // Stops redrawing and writes nothing more, so an error text can follow.
  void Stop();

 private:
  void run();
  void stopThread();
  // Requires `mutex_`.
  void draw(bool finished);
  void close(bool draw_first, bool finished);

  const std::int64_t expected_;
  const int width_;
  const Writer write_;
  const std::function<Clock::time_point()> now_;
  std::atomic<std::int64_t> received_{0};

  std::mutex mutex_;
  std::condition_variable wake_;
  Clock::time_point start_;  // Guarded by mutex_.
  bool stopping_ = false;    // Guarded by mutex_.
  bool started_ = false;     // Guarded by mutex_.
  bool closed_ = false;      // Guarded by mutex_.
  std::thread thread_;       // Guarded by mutex_.
};

}  // namespace progress
