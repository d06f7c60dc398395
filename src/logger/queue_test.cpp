/*
 * Exercises the record queue and its background task with real threads: helpers build numbered
 * records and read their texts back, and the tests drive `Push`, `Request`, `Take`, `Close` and
 * `Stop` from both sides. Callers expected to block run through `std::async`, whose futures wait
 * in their destructors, so a test that gave up with a caller still blocked would hang. That is why
 * waits are bounded by the test deadline and several tests call `Stop` before they assert.
 * `Eventually` polls `Waiting` or a counter to reach a known state without a fixed sleep.
 */
#include "logger/queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "logger/test_support.hpp"

namespace logger {
namespace {

using testing::kDeadline;
using testing::MakeRecord;
using testing::Shared;

RecordPtr Numbered(int n) {
  return Shared(MakeRecord(Level::kInfo, std::to_string(n)));
}

std::vector<std::string> messages(const std::vector<RecordPtr>& records) {
  std::vector<std::string> texts;
  texts.reserve(records.size());
  for (const RecordPtr& record : records) {
    texts.push_back(record->message);
  }
  return texts;
}

// Waits until `done` holds, for at most the test deadline.
template <typename F>
bool Eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(RecordQueue, PushWaitsForRoomAndKeepsOrder) {
  RecordQueue queue(2);
  ASSERT_TRUE(queue.Push(Numbered(1)));
  ASSERT_TRUE(queue.Push(Numbered(2)));
  auto third =
      std::async(std::launch::async, [&] { return queue.Push(Numbered(3)); });
  // The third push can only finish once the reader makes room.
  std::vector<RecordPtr> taken;
  // The third record cannot be in this batch: both places are taken until this call empties the
  // ring, so it returns 1 and 2.
  ASSERT_EQ(queue.Take(taken), RecordQueue::Taken::kRecords);
  ASSERT_EQ(third.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(third.get());
  queue.Close();
  EXPECT_FALSE(queue.Push(Numbered(4)));
  // `Take` appends, so `taken` still holds records 1 and 2 when record 3 is added. `Close` leaves
  // that record queued, and the end comes only after it has been handed over.
  while (queue.Take(taken) != RecordQueue::Taken::kEnd) {
  }
  EXPECT_EQ(messages(taken), (std::vector<std::string>{"1", "2", "3"}));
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
  const bool both_waiting = Eventually([&] { return queue.Waiting() == 2; });
  // Comes before the assertion: returning early with both callers blocked would leave the futures'
  // destructors waiting forever.
  queue.Stop();
  ASSERT_TRUE(both_waiting);
  ASSERT_EQ(blocked.wait_for(kDeadline), std::future_status::ready);
  ASSERT_EQ(request.wait_for(kDeadline), std::future_status::ready);
  EXPECT_FALSE(blocked.get());
  EXPECT_FALSE(request.get());
  EXPECT_FALSE(queue.Push(Numbered(3)));
  EXPECT_FALSE(queue.Request());
  std::vector<RecordPtr> taken;
  EXPECT_EQ(queue.Take(taken), RecordQueue::Taken::kEnd);
}

TEST(RecordQueue, RequestFollowsTheRecordsQueuedBeforeIt) {
  RecordQueue queue(4);
  ASSERT_TRUE(queue.Push(Numbered(1)));
  auto request =
      std::async(std::launch::async, [&] { return queue.Request(); });
  // The request is handed over once it is waiting; the record before it
  // still comes first.
  std::vector<RecordPtr> taken;
  ASSERT_EQ(queue.Take(taken), RecordQueue::Taken::kRecords);
  EXPECT_EQ(messages(taken), (std::vector<std::string>{"1"}));
  // If the request has not arrived yet, this call waits for it, so the result is the same
  // whichever thread ran first.
  EXPECT_EQ(queue.Take(taken), RecordQueue::Taken::kRequest);
  ASSERT_EQ(request.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(request.get());
}

TEST(RecordQueue, ClosedQueueStillServesRequestsUntilStopped) {
  RecordQueue queue(1);
  queue.Close();
  auto request =
      std::async(std::launch::async, [&] { return queue.Request(); });
  std::vector<RecordPtr> taken;
  // A closed queue makes `Take` return at once, so which of two results comes depends on whether
  // the request got in first.
  const RecordQueue::Taken kind = queue.Take(taken);
  // Either the request was waiting already, or the queue looked empty.
  if (kind == RecordQueue::Taken::kEnd) {
    // Closing does not release a request, so one that comes after kEnd would wait for good; `Stop`
    // makes it return false.
    queue.Stop();
  } else {
    EXPECT_EQ(kind, RecordQueue::Taken::kRequest);
  }
  ASSERT_EQ(request.wait_for(kDeadline), std::future_status::ready);
  EXPECT_EQ(request.get(), kind == RecordQueue::Taken::kRequest);
}

template <typename T>
bool ReadyInTime(std::future<T>& future) {
  return future.wait_for(kDeadline) == std::future_status::ready;
}

// Reads with `Take` until the end, as a writer task does, and returns every
// message in the order taken.
std::vector<std::string> TakeAll(RecordQueue& queue) {
  std::vector<RecordPtr> batch;
  // The batch is not cleared between rounds, so it grows to the whole run in order. The loop ends
  // only once the queue has been closed or stopped elsewhere.
  while (queue.Take(batch) != RecordQueue::Taken::kEnd) {
  }
  return messages(batch);
}

// "p n": record `n` of producer `p`.
RecordPtr FromProducer(int producer, int n) {
  return Shared(MakeRecord(Level::kInfo,
                           std::to_string(producer) + " " + std::to_string(n)));
}

// The numbers each producer's records carried, in the order they came.
std::vector<std::vector<int>> ByProducer(const std::vector<std::string>& seen,
                                         int producers) {
  std::vector<std::vector<int>> numbers(static_cast<std::size_t>(producers));
  for (const std::string& message : seen) {
    const std::size_t blank = message.find(' ');
    // "2 17" puts 17 at the end of list 2. `at` throws for a producer number outside the expected
    // range instead of writing past the vector.
    numbers.at(std::stoul(message.substr(0, blank)))
        .push_back(std::stoi(message.substr(blank + 1)));
  }
  return numbers;
}

std::vector<int> UpTo(int count) {
  std::vector<int> numbers(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    numbers[static_cast<std::size_t>(i)] = i;
  }
  return numbers;
}

TEST(RecordQueue, TakeHandsOverEveryProducersRecordsOnceAndInOrder) {
  constexpr int kProducers = 4;
  constexpr int kRecords = 2000;
  // A small queue keeps the producers blocking and waking all along.
  RecordQueue queue(4);
  auto reader = std::async(std::launch::async, [&] { return TakeAll(queue); });
  std::vector<std::future<void>> producers;
  producers.reserve(kProducers);
  for (int p = 0; p < kProducers; ++p) {
    producers.push_back(std::async(std::launch::async, [&queue, p] {
      for (int n = 0; n < kRecords; ++n) {
        // A failed ASSERT returns from this lambda alone, which must therefore return void; the
        // producer then ends early and the final comparison fails too.
        ASSERT_TRUE(queue.Push(FromProducer(p, n)));
      }
    }));
  }
  bool in_time = true;
  for (auto& producer : producers) {
    // After the first timeout the others are not waited for, so a stall costs about one deadline,
    // not one per thread.
    in_time = in_time && ReadyInTime(producer);
  }
  queue.Close();
  in_time = in_time && ReadyInTime(reader);
  if (!in_time) {
    // A lost wake-up: release everybody so the test can fail, not hang.
    queue.Stop();
  }
  ASSERT_TRUE(in_time);
  const std::vector<std::vector<int>> numbers =
      ByProducer(reader.get(), kProducers);
  for (int p = 0; p < kProducers; ++p) {
    SCOPED_TRACE(p);
    // Equality with 0 to 1999 in order catches a lost, a doubled and a reordered record alike. The
    // order across producers is left open.
    EXPECT_EQ(numbers[static_cast<std::size_t>(p)], UpTo(kRecords));
  }
}

TEST(RecordQueue, TakeReleasesEveryProducerTheRoomAllows) {
  RecordQueue queue(3);
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(queue.Push(FromProducer(0, n)));
  }
  std::vector<std::future<bool>> blocked;
  for (int p = 1; p <= 3; ++p) {
    blocked.push_back(std::async(std::launch::async, [&queue, p] {
      return queue.Push(FromProducer(p, 0));
    }));
  }
  const bool all_blocked = Eventually([&] { return queue.Waiting() == 3; });
  std::vector<RecordPtr> batch;
  // Three waiting writers and three places freed in one `Take` lead to the branch that wakes all
  // of them; a single wake-up would leave two asleep beside free places.
  EXPECT_EQ(queue.Take(batch), RecordQueue::Taken::kRecords);
  EXPECT_EQ(batch.size(), 3u);
  // One take made room for all three; none may be left waiting for another.
  bool released = true;
  for (auto& push : blocked) {
    released = released && ReadyInTime(push);
  }
  if (!released) {
    queue.Stop();
  }
  ASSERT_TRUE(all_blocked);
  ASSERT_TRUE(released);
  for (auto& push : blocked) {
    EXPECT_TRUE(push.get());
  }
  queue.Close();
  std::vector<std::string> rest = TakeAll(queue);
  // Which blocked producer gets in first is up to the scheduler, so only the set of records is
  // compared.
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"1 0", "2 0", "3 0"}));
}

TEST(RecordQueue, TakeStopsAtAWaitingRequest) {
  RecordQueue queue(8);
  ASSERT_TRUE(queue.Push(Numbered(1)));
  ASSERT_TRUE(queue.Push(Numbered(2)));
  auto request =
      std::async(std::launch::async, [&] { return queue.Request(); });
  const bool waiting = Eventually([&] { return queue.Waiting() == 1; });
  // Records and requests share one hand-over count: records "1" and "2" get 0 and 1, the request
  // gets 2, and this record gets 3. The first `Take` stops before number 2 although this record is
  // already queued.
  ASSERT_TRUE(queue.Push(Numbered(3)));

  std::vector<RecordPtr> batch;
  const RecordQueue::Taken first = queue.Take(batch);
  const std::vector<std::string> before = messages(batch);
  batch.clear();
  const RecordQueue::Taken second = queue.Take(batch);
  if (!ReadyInTime(request)) {
    queue.Stop();
    FAIL() << "the request was never taken";
  }
  ASSERT_TRUE(waiting);
  EXPECT_EQ(first, RecordQueue::Taken::kRecords);
  EXPECT_EQ(before, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(second, RecordQueue::Taken::kRequest);
  EXPECT_TRUE(batch.empty());
  EXPECT_TRUE(request.get());
  queue.Close();
  EXPECT_EQ(TakeAll(queue), (std::vector<std::string>{"3"}));
}

TEST(RecordQueue, CloseRacingProducersLosesNoAcceptedRecord) {
  constexpr int kProducers = 4;
  RecordQueue queue(4);
  std::atomic<int> taken{0};
  auto reader = std::async(std::launch::async, [&] {
    std::vector<std::string> seen;
    std::vector<RecordPtr> batch;
    while (queue.Take(batch) != RecordQueue::Taken::kEnd) {
      for (const RecordPtr& record : batch) {
        seen.push_back(record->message);
      }
      taken += static_cast<int>(batch.size());
      batch.clear();
    }
    return seen;
  });
  // Each producer pushes until the queue refuses and says how many it
  // got in.
  std::vector<std::future<int>> producers;
  producers.reserve(kProducers);
  for (int p = 0; p < kProducers; ++p) {
    producers.push_back(std::async(std::launch::async, [&queue, p] {
      int n = 0;
      // The bound ends the producer even if the queue is not closed. A refused push leaves `n`
      // alone, so `n` is the number accepted and the accepted records are 0 to `n` - 1.
      while (n < 1'000'000 && queue.Push(FromProducer(p, n))) {
        ++n;
      }
      return n;
    }));
  }
  // Close while records still flow from every side.
  const bool flowing = Eventually([&] { return taken >= 1000; });
  queue.Close();
  bool in_time = true;
  for (auto& producer : producers) {
    in_time = in_time && ReadyInTime(producer);
  }
  in_time = in_time && ReadyInTime(reader);
  if (!in_time) {
    queue.Stop();
  }
  ASSERT_TRUE(flowing);
  ASSERT_TRUE(in_time);
  const std::vector<std::vector<int>> numbers =
      ByProducer(reader.get(), kProducers);
  for (int p = 0; p < kProducers; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(numbers[static_cast<std::size_t>(p)],
              UpTo(producers[static_cast<std::size_t>(p)].get()));
  }
}

TEST(Task, WaitForReportsWhetherTheBodyEnded) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Task task;
  ASSERT_TRUE(task.Start([released] { released.wait(); }));
  // Not an ASSERT: leaving here would destroy the task first, which waits for a body that still
  // waits for the promise.
  EXPECT_FALSE(task.WaitFor(std::chrono::milliseconds(1)));
  release.set_value();
  EXPECT_TRUE(task.WaitFor(kDeadline));
  // Waiting again after the thread has been joined returns at once.
  task.Wait();
}

}  // namespace
}  // namespace logger
