#include "platform/progress/bar.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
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
// Every reading of the clock is counted, so a test can let the redraw
// thread take a few turns before it looks at what was written.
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
      {
        std::lock_guard lock(mutex_);
        ++reads_;
      }
      changed_.notify_all();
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
  // Waits until the clock has been read `count` more times; false when
  // 10 s pass first.
  bool waitClockReads(int count) {
    std::unique_lock lock(mutex_);
    const std::int64_t until = reads_ + count;
    return changed_.wait_for(lock, 10s, [&] { return reads_ >= until; });
  }

 private:
  std::atomic<std::int64_t> now_{std::chrono::nanoseconds(1h).count()};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> pieces_;  // Guarded by mutex_.
  std::int64_t reads_ = 0;           // Guarded by mutex_.
};

Display terminalOf(int width) {
  return {true, [width] { return width; }};
}

TEST(Bar, DrawsAtStartAndRedrawsTheCountOnItsOwn) {
  Screen screen;
  Bar bar(1000, terminalOf(60), screen.writer(), screen.clock());
  bar.Start();
  ASSERT_FALSE(screen.pieces().empty());
  EXPECT_EQ(screen.pieces().front(), "\r" + Line(0, 1000, 0s, 60, false));

  screen.advance(2s);
  bar.Add(300);
  bar.Add(200);
  EXPECT_TRUE(screen.waitFor("\r" + Line(500, 1000, 2s, 60, false)));
  bar.Stop();
}

TEST(Bar, FinishEndsWithTheElapsedTimeAndALineFeed) {
  Screen screen;
  Bar bar(1000, terminalOf(60), screen.writer(), screen.clock());
  bar.Start();
  bar.Add(1000);
  screen.advance(3s);
  bar.Finish();
  std::vector<std::string> pieces = screen.pieces();
  ASSERT_GE(pieces.size(), 2u);
  EXPECT_EQ(pieces.back(), "\r" + Line(1000, 1000, 3s, 60, true) + "\n");

  // Finished means finished: neither the thread nor a second call adds to it.
  bar.Finish();
  bar.Interrupt();
  EXPECT_EQ(screen.pieces(), pieces);
}

TEST(Bar, InterruptShowsEveryCountedByteThenALineFeed) {
  Screen screen;
  Bar bar(0, terminalOf(40), screen.writer(), screen.clock());
  bar.Start();
  bar.Add(4096);
  screen.advance(1s);
  bar.Interrupt();
  std::vector<std::string> pieces = screen.pieces();
  ASSERT_GE(pieces.size(), 2u);
  EXPECT_EQ(pieces.back(), "\r" + Line(4096, 0, 1s, 40, false) + "\n");
}

TEST(Bar, StopWritesNothingMore) {
  Screen screen;
  Bar bar(10, terminalOf(40), screen.writer(), screen.clock());
  bar.Start();
  bar.Stop();
  std::vector<std::string> pieces = screen.pieces();
  bar.Add(10);
  bar.Finish();
  EXPECT_EQ(screen.pieces(), pieces);
  for (const std::string& piece : pieces) {
    EXPECT_EQ(piece.find('\n'), std::string::npos);
  }
}

TEST(Bar, CountsFromManyThreadsAddUp) {
  Screen screen;
  Bar bar(0, Display{}, screen.writer(), screen.clock());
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
  EXPECT_EQ(screen.pieces().back(), Line(4000, 0, 1s, 0, true) + "\n");
}

// A window made narrower while the transfer runs: the next redraw already
// has the new width, and nothing drawn after it is wider.
TEST(Bar, FollowsTheTerminalWidthWhenItChanges) {
  Screen screen;
  std::atomic<int> columns{79};
  Bar bar(1000, {true, [&columns] { return columns.load(); }}, screen.writer(),
          screen.clock());
  bar.Start();
  screen.advance(2s);
  bar.Add(500);
  ASSERT_TRUE(screen.waitFor("\r" + Line(500, 1000, 2s, 79, false)));

  columns = 39;
  ASSERT_TRUE(screen.waitFor("\r" + Line(500, 1000, 2s, 39, false)));
  bar.Add(500);
  bar.Finish();

  std::vector<std::string> pieces = screen.pieces();
  EXPECT_EQ(pieces.back(), "\r" + Line(1000, 1000, 2s, 39, true) + "\n");
  bool narrowed = false;
  for (const std::string& piece : pieces) {
    std::string line = piece.substr(1, piece.find('\n', 1) - 1);
    narrowed = narrowed || line.size() == 39;
    EXPECT_EQ(line.size(), narrowed ? 39u : 79u) << piece;
  }
}

// A terminal that does not tell its width gets lines of their own length,
// each one covering whatever a longer one before it left.
TEST(Bar, CoversLongerLinesWhenTheTerminalHasNoWidth) {
  Screen screen;
  Bar bar(0, terminalOf(0), screen.writer(), screen.clock());
  bar.Start();
  EXPECT_EQ(screen.pieces().front(), "\r" + Line(0, 0, 0s, 0, false));
  screen.advance(1s);
  bar.Add(1000000);
  const std::string longer = Line(1000000, 0, 1s, 0, false);
  ASSERT_TRUE(screen.waitFor("\r" + longer));

  screen.advance(999s);
  bar.Add(1);
  const std::string shorter = Line(1000001, 0, 1000s, 0, false);
  ASSERT_LT(shorter.size(), longer.size());
  EXPECT_TRUE(screen.waitFor("\r" + shorter +
                             std::string(longer.size() - shorter.size(), ' ')));
  bar.Stop();
}

// Off a terminal: no carriage return ever, one line at each 5 s mark at
// most, and the final line.
TEST(Bar, WritesWholeLinesEveryFiveSecondsOffATerminal) {
  Screen screen;
  Bar bar(1000, Display{}, screen.writer(), screen.clock());
  bar.Start();
  bar.Add(100);
  screen.advance(4999ms);
  ASSERT_TRUE(screen.waitClockReads(3));
  EXPECT_TRUE(screen.pieces().empty());

  screen.advance(1ms);
  const std::string first = Line(100, 1000, 5s, 0, false) + "\n";
  ASSERT_TRUE(screen.waitFor(first));
  bar.Add(400);
  screen.advance(4s);
  ASSERT_TRUE(screen.waitClockReads(3));
  EXPECT_EQ(screen.pieces().size(), 1u);

  screen.advance(1s);
  const std::string second = Line(500, 1000, 10s, 0, false) + "\n";
  ASSERT_TRUE(screen.waitFor(second));
  bar.Add(500);
  screen.advance(500ms);
  bar.Finish();
  EXPECT_EQ(screen.pieces(),
            (std::vector<std::string>{
                first, second, Line(1000, 1000, 10500ms, 0, true) + "\n"}));
}

TEST(Bar, SaysALineAboveTheProgressLine) {
  struct Case {
    const char* name;
    Display display;
    std::string want;
  };
  const Case cases[] = {
      {"terminal", terminalOf(30),
       "\rnote" + std::string(26, ' ') + "\n\r" +
           Line(10, 1000, 1s, 30, false)},
      {"elsewhere", Display{}, "note\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    Bar bar(1000, c.display, screen.writer(), screen.clock());
    bar.Start();
    bar.Add(10);
    screen.advance(1s);
    bar.Say("note");
    EXPECT_TRUE(screen.waitFor(c.want));
    bar.Stop();
  }
}

TEST(ConsoleWidth, IsZeroForWhatIsNotAConsole) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(ConsoleWidth(fds[1]), 0);
  EXPECT_FALSE(DisplayOf(fds[1]).terminal);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(ConsoleWidth(-1), 0);
}

TEST(DisplayOf, ReadsTheTerminalWidthAgainEachTime) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  Display display = DisplayOf(slave);
  EXPECT_TRUE(display.terminal);
  for (unsigned short columns : {80, 40, 0}) {
    SCOPED_TRACE(columns);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
    EXPECT_EQ(display.width(), columns == 0 ? 0 : columns - 1);
  }
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace progress
