#include "logger/queue.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "logger/test_support.hpp"

namespace logger {
namespace {

using testing::kDeadline;
using testing::MakeRecord;
using testing::Shared;

RecordPtr Numbered(int n) {
  return Shared(MakeRecord(Level::kInfo, std::to_string(n)));
}

TEST(RecordQueue, PushWaitsForRoomAndKeepsOrder) {
  RecordQueue queue(2);
  ASSERT_TRUE(queue.Push(Numbered(1)));
  ASSERT_TRUE(queue.Push(Numbered(2)));
  auto third =
      std::async(std::launch::async, [&] { return queue.Push(Numbered(3)); });
  // The third push can only finish once the reader makes room.
  RecordQueue::Item first = queue.Pop();
  ASSERT_EQ(third.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(third.get());
  queue.Close();
  EXPECT_FALSE(queue.Push(Numbered(4)));
  std::vector<std::string> seen = {first.record->message};
  for (;;) {
    RecordQueue::Item item = queue.Pop();
    if (item.kind == RecordQueue::Item::Kind::kEnd) {
      break;
    }
    seen.push_back(item.record->message);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(RecordQueue, StoppedReaderReleasesBlockedAndLaterCallers) {
  RecordQueue queue(1);
  ASSERT_TRUE(queue.Push(Numbered(1)));
  auto blocked =
      std::async(std::launch::async, [&] { return queue.Push(Numbered(2)); });
  auto request = std::async(std::launch::async, [&] {
    // Queued behind record 1, so it waits as well.
    return queue.Request();
  });
  // Stopping before both callers block would test only the later ones.
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (queue.Waiting() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::size_t waiting = queue.Waiting();
  queue.Stop();
  ASSERT_EQ(waiting, 2u);
  ASSERT_EQ(blocked.wait_for(kDeadline), std::future_status::ready);
  ASSERT_EQ(request.wait_for(kDeadline), std::future_status::ready);
  EXPECT_FALSE(blocked.get());
  EXPECT_FALSE(request.get());
  EXPECT_FALSE(queue.Push(Numbered(3)));
  EXPECT_FALSE(queue.Request());
  EXPECT_EQ(queue.Pop().kind, RecordQueue::Item::Kind::kEnd);
}

TEST(RecordQueue, RequestFollowsTheRecordsQueuedBeforeIt) {
  RecordQueue queue(4);
  ASSERT_TRUE(queue.Push(Numbered(1)));
  auto request =
      std::async(std::launch::async, [&] { return queue.Request(); });
  // The request is handed over once it is waiting; the record before it
  // still comes first.
  RecordQueue::Item item = queue.Pop();
  ASSERT_EQ(item.kind, RecordQueue::Item::Kind::kRecord);
  EXPECT_EQ(item.record->message, "1");
  item = queue.Pop();
  EXPECT_EQ(item.kind, RecordQueue::Item::Kind::kRequest);
  ASSERT_EQ(request.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(request.get());
}

TEST(RecordQueue, ClosedQueueStillServesRequestsUntilStopped) {
  RecordQueue queue(1);
  queue.Close();
  auto request =
      std::async(std::launch::async, [&] { return queue.Request(); });
  RecordQueue::Item item = queue.Pop();
  // Either the request was waiting already, or the queue looked empty.
  if (item.kind == RecordQueue::Item::Kind::kEnd) {
    queue.Stop();
  } else {
    EXPECT_EQ(item.kind, RecordQueue::Item::Kind::kRequest);
  }
  ASSERT_EQ(request.wait_for(kDeadline), std::future_status::ready);
  EXPECT_EQ(request.get(), item.kind == RecordQueue::Item::Kind::kRequest);
}

TEST(Task, WaitForReportsWhetherTheBodyEnded) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Task task;
  ASSERT_TRUE(task.Start([released] { released.wait(); }));
  EXPECT_FALSE(task.WaitFor(std::chrono::milliseconds(1)));
  release.set_value();
  EXPECT_TRUE(task.WaitFor(kDeadline));
  task.Wait();
}

}  // namespace
}  // namespace logger
