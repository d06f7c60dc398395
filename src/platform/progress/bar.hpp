#pragma once
// The transfer progress line as its reader sees it. On a terminal a
// background thread redraws it in place every 10 ms, as wide as the
// terminal is at that moment; anywhere else (a file, a pipe, a CI log) it
// becomes whole lines, at most one every 5 s, so a long transfer leaves a
// short record instead of megabytes of redraws. The copying side adds to
// the byte count without locking. The look of the line is line.hpp's.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace progress {

// The columns of the terminal behind `fd` less one, or 0 when `fd` is not a
// terminal or the terminal does not tell its size.
int ConsoleWidth(int fd);

// Where the line is shown.
struct Display {
  // A terminal has the line redrawn in place after a carriage return;
  // anything else gets each line whole, with its line end.
  bool terminal = false;
  // On a terminal, the columns the line may take, asked before every redraw
  // so that a resized window is followed at once. 0 (or no function) means
  // the terminal does not say: the line then keeps its own length, filled
  // to the longest one drawn so far so that no old character is left.
  std::function<int()> width;
};

// The display behind `fd`: a terminal whose width is read from it again
// for every redraw, or a plain stream.
Display DisplayOf(int fd);

class Bar {
 public:
  using Clock = std::chrono::steady_clock;
  // Receives each piece of text to show, in order, from one thread at a time.
  using Writer = std::function<void(std::string_view)>;

  static constexpr std::chrono::milliseconds kRedrawEvery{10};
  // Off a terminal, the least time between two lines.
  static constexpr std::chrono::seconds kLineEvery{5};

  // `expected` 0 means the total is unknown. `now` is the clock the
  // elapsed time is read from.
  Bar(std::int64_t expected, Display display, Writer write,
      std::function<Clock::time_point()> now = Clock::now);
  // Stops the redraw thread without writing anything more.
  ~Bar();
  Bar(const Bar&) = delete;
  Bar& operator=(const Bar&) = delete;

  // Takes the start time, draws the line once on a terminal and starts
  // redrawing.
  void Start();
  // Counts `bytes` more as received; safe from any thread.
  void Add(std::int64_t bytes) {
    received_.fetch_add(bytes, std::memory_order_relaxed);
  }
  // Shows `text` as a line of its own above the progress line, which a
  // terminal then shows again below it.
  void Say(std::string_view text);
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
  // The line as it stands, without carriage return or line end. Requires
  // `mutex_`.
  std::string render(bool finished);
  void close(bool draw_first, bool finished);

  const std::int64_t expected_;
  const Display display_;
  const Writer write_;
  const std::function<Clock::time_point()> now_;
  std::atomic<std::int64_t> received_{0};

  std::mutex mutex_;
  std::condition_variable wake_;
  Clock::time_point start_;      // Guarded by mutex_.
  Clock::time_point last_line_;  // Guarded by mutex_.
  std::size_t longest_ = 0;      // Guarded by mutex_.
  bool stopping_ = false;        // Guarded by mutex_.
  bool started_ = false;         // Guarded by mutex_.
  bool closed_ = false;          // Guarded by mutex_.
  std::thread thread_;           // Guarded by mutex_.
};

}  // namespace progress
