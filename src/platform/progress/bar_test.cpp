#include "platform/progress/bar.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/progress/line.hpp"

namespace progress {
namespace {

using namespace std::chrono_literals;

// What the bar wrote, piece by piece, and a clock the test moves by hand.
class Screen {
 public:
  Bar::Writer writer() {
    return [this](std::string_view text) {
      std::lock_guard lock(mutex_);
      pieces_.emplace_back(text);
      changed_.notify_all();
    };
  }
  std::function<Bar::Clock::time_point()> clock() {
    return [this] {
      return Bar::Clock::time_point(std::chrono::nanoseconds(now_.load()));
    };
  }
  void advance(std::chrono::nanoseconds by) { now_ += by.count(); }

  std::vector<std::string> pieces() {
    std::lock_guard lock(mutex_);
    return pieces_;
  }
  // Waits until some piece equals `text`; false when 10 s pass first.
  bool waitFor(const std::string& text) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] {
      for (const std::string& piece : pieces_) {
        if (piece == text) {
          return true;
        }
      }
      return false;
    });
  }

 private:
  std::atomic<std::int64_t> now_{std::chrono::nanoseconds(1h).count()};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> pieces_;  // Guarded by mutex_.
};

TEST(Bar, DrawsAtStartAndRedrawsTheCountOnItsOwn) {
  Screen screen;
  Bar bar(1000, 0, screen.writer(), screen.clock());
  bar.Start();
  ASSERT_FALSE(screen.pieces().empty());
  EXPECT_EQ(screen.pieces().front(), "\r" + Line(0, 1000, 0s, 0, false));

  screen.advance(2s);
  bar.Add(300);
  bar.Add(200);
  EXPECT_TRUE(screen.waitFor("\r" + Line(500, 1000, 2s, 0, false)));
  bar.Stop();
}

TEST(Bar, FinishEndsWithTheElapsedTimeAndALineFeed) {
  Screen screen;
  Bar bar(1000, 60, screen.writer(), screen.clock());
  bar.Start();
  bar.Add(1000);
  screen.advance(3s);
  bar.Finish();
  std::vector<std::string> pieces = screen.pieces();
  ASSERT_GE(pieces.size(), 3u);
  EXPECT_EQ(pieces[pieces.size() - 2], "\r" + Line(1000, 1000, 3s, 60, true));
  EXPECT_EQ(pieces.back(), "\n");

  // Finished means finished: neither the thread nor a second call adds to it.
  bar.Finish();
  bar.Interrupt();
  EXPECT_EQ(screen.pieces(), pieces);
}

TEST(Bar, InterruptShowsEveryCountedByteThenALineFeed) {
  Screen screen;
  Bar bar(0, 0, screen.writer(), screen.clock());
  bar.Start();
  bar.Add(4096);
  screen.advance(1s);
  bar.Interrupt();
  std::vector<std::string> pieces = screen.pieces();
  ASSERT_GE(pieces.size(), 3u);
  EXPECT_EQ(pieces[pieces.size() - 2], "\r" + Line(4096, 0, 1s, 0, false));
  EXPECT_EQ(pieces.back(), "\n");
}

TEST(Bar, StopWritesNothingMore) {
  Screen screen;
  Bar bar(10, 0, screen.writer(), screen.clock());
  bar.Start();
  bar.Stop();
  std::vector<std::string> pieces = screen.pieces();
  bar.Add(10);
  bar.Finish();
  EXPECT_EQ(screen.pieces(), pieces);
  for (const std::string& piece : pieces) {
    EXPECT_NE(piece, "\n");
  }
}

TEST(Bar, CountsFromManyThreadsAddUp) {
  Screen screen;
  Bar bar(0, 0, screen.writer(), screen.clock());
  bar.Start();
  std::vector<std::thread> adders;
  for (int i = 0; i < 4; ++i) {
    adders.emplace_back([&bar] {
      for (int j = 0; j < 1000; ++j) {
        bar.Add(1);
      }
    });
  }
  for (std::thread& adder : adders) {
    adder.join();
  }
  screen.advance(1s);
  bar.Finish();
  EXPECT_EQ(screen.pieces()[screen.pieces().size() - 2],
            "\r" + Line(4000, 0, 1s, 0, true));
}

TEST(ConsoleWidth, IsZeroForWhatIsNotAConsole) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(ConsoleWidth(fds[1]), 0);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(ConsoleWidth(-1), 0);
}

}  // namespace
}  // namespace progress
