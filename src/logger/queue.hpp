#pragma once
// The hand-over between logging callers and a writer's one background task:
// a bounded record queue with an unbuffered request channel beside it (file
// rotation), and the task itself.
//
// Once the task has stopped, for a failure or after draining a closed queue,
// nobody reads the queue again; callers are then never left waiting on it:
// records handed over later are dropped and requests return at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "logger/core.hpp"

namespace logger {

class RecordQueue {
 public:
  // `capacity` of at least 1 records.
  explicit RecordQueue(std::size_t capacity);
  RecordQueue(const RecordQueue&) = delete;
  RecordQueue& operator=(const RecordQueue&) = delete;

  // Appends `record`, blocking while the queue is full. Returns false, and
  // drops the record, once the queue is closed or the reader has stopped.
  // Wakes the reader only when it sleeps on an empty queue.
  bool Push(RecordPtr record);
  // No more records are accepted; the reader drains what is queued.
  void Close();

  // Hands a request to the reader and waits until it has taken it. Returns
  // false at once when the reader has stopped.
  bool Request();

  enum class Taken { kRecords, kRequest, kEnd };
  // The reader's side: waits for a request or a record, then takes at once
  // every record queued before the oldest waiting request and appends them
  // to `records` in queue order (kRecords), or else takes that request
  // (kRequest), so a request follows the records queued before it. kEnd
  // when the queue is closed and empty, or stopped. All the room appears at
  // once, and the callers waiting for it are released together.
  Taken Take(std::vector<RecordPtr>& records);
  // The reader's side: it reads no more. Drops what is queued and releases
  // every caller waiting in `Push` or `Request`.
  void Stop();

  // How many callers wait in `Push` for room or in `Request` for the reader;
  // lets a test stop the reader only once its callers surely block.
  std::size_t Waiting();

 private:
  std::mutex mutex_;
  std::condition_variable readable_;  // A record, a request, or the end.
  std::condition_variable writable_;  // Room, or the reader has stopped.
  std::condition_variable taken_;     // A request was taken, or stopped.
  struct Entry {
    RecordPtr record;
    std::uint64_t sequence = 0;
  };
  std::vector<Entry> ring_;          // Guarded by mutex_.
  std::size_t head_ = 0;             // Guarded by mutex_.
  std::size_t count_ = 0;            // Guarded by mutex_.
  std::uint64_t next_sequence_ = 0;  // Guarded by mutex_.
  // Hand-over order of the waiting requests, oldest first.
  std::deque<std::uint64_t> requests_;  // Guarded by mutex_.
  std::uint64_t taken_count_ = 0;       // Guarded by mutex_.
  // The reader sleeps on an empty queue and nobody has woken it yet.
  bool reader_waiting_ = false;  // Guarded by mutex_.
  // Something came for the reader since it last found nothing; set under
  // mutex_, read without it while the reader looks before sleeping.
  std::atomic<bool> pending_{false};
  std::size_t writers_waiting_ = 0;  // Guarded by mutex_.
  bool closed_ = false;              // Guarded by mutex_.
  bool stopped_ = false;             // Guarded by mutex_.
};

// The name every writer task's thread carries (at most 15 characters).
inline constexpr char kTaskThreadName[] = "logwriter";

// A writer's background thread. The owner must make the body end (close its
// queue) before the task is destroyed, which waits for it. The thread runs
// as batch work, so waking it never preempts the caller that woke it.
class Task {
 public:
  Task() = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task();

  // Runs `body` on a new thread. Returns false when no thread could be made.
  [[nodiscard]] bool Start(std::function<void()> body);
  // Waits until the body has returned.
  void Wait();
  // As `Wait`, for at most `timeout`; returns whether the body has returned.
  [[nodiscard]] bool WaitFor(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool started_ = false;  // Guarded by mutex_.
  bool ended_ = false;    // Guarded by mutex_.
  std::mutex join_mutex_;
  std::thread thread_;  // Guarded by join_mutex_.
};

}  // namespace logger
