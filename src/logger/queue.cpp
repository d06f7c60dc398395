#include "logger/queue.hpp"

#include <pthread.h>
#include <sched.h>

#include <limits>
#include <system_error>
#include <utility>

namespace logger {

namespace {

// How long the reader looks for more records before it sleeps.
constexpr std::chrono::microseconds kReaderSpin{10};

}  // namespace

RecordQueue::RecordQueue(std::size_t capacity)
    : ring_(capacity == 0 ? 1 : capacity) {}

bool RecordQueue::Push(RecordPtr record) {
  std::unique_lock lock(mutex_);
  while (!(closed_ || stopped_ || count_ < ring_.size())) {
    ++writers_waiting_;
    writable_.wait(lock);
    --writers_waiting_;
  }
  if (closed_ || stopped_) {
    return false;
  }
  ring_[(head_ + count_) % ring_.size()] =
      Entry{std::move(record), next_sequence_++};
  ++count_;
  pending_.store(true, std::memory_order_relaxed);
  // A wake-up costs a system call on both sides; a reader that is busy
  // takes this record with the others when it comes back, and one that
  // sleeps needs waking only once however many records arrive meanwhile.
  const bool wake_reader = reader_waiting_;
  reader_waiting_ = false;
  lock.unlock();
  // Outside the lock, so the reader does not wake only to wait for it.
  if (wake_reader) {
    readable_.notify_one();
  }
  return true;
}

void RecordQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  pending_.store(true, std::memory_order_relaxed);
  readable_.notify_all();
  writable_.notify_all();
}

bool RecordQueue::Request() {
  std::unique_lock lock(mutex_);
  if (stopped_) {
    return false;
  }
  // Requests are taken in the order they came, so the number of requests
  // ever taken tells each caller whether its own has been.
  const std::uint64_t ticket = taken_count_ + requests_.size() + 1;
  requests_.push_back(next_sequence_++);
  pending_.store(true, std::memory_order_relaxed);
  readable_.notify_one();
  taken_.wait(lock, [&] { return stopped_ || taken_count_ >= ticket; });
  return taken_count_ >= ticket;
}

RecordQueue::Taken RecordQueue::Take(std::vector<RecordPtr>& records) {
  std::unique_lock lock(mutex_);
  auto ready = [&] {
    return stopped_ || closed_ || count_ > 0 || !requests_.empty();
  };
  if (!ready()) {
    // While records flow the next one is a few microseconds away. Sleeping
    // now would make its caller pay for waking the reader, and a caller
    // slowed down by that leaves the queue empty for the next record too,
    // until every record costs a wake-up on both sides.
    pending_.store(false, std::memory_order_relaxed);
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kReaderSpin;
    while (!pending_.load(std::memory_order_relaxed) &&
           std::chrono::steady_clock::now() < until) {
    }
    lock.lock();
  }
  while (!ready()) {
    reader_waiting_ = true;
    readable_.wait(lock);
  }
  reader_waiting_ = false;
  if (stopped_) {
    return Taken::kEnd;
  }
  if (!requests_.empty() &&
      (count_ == 0 || requests_.front() < ring_[head_].sequence)) {
    requests_.pop_front();
    ++taken_count_;
    taken_.notify_all();
    return Taken::kRequest;
  }
  if (count_ == 0) {
    return Taken::kEnd;
  }
  // Records queued after a waiting request stay until it has been taken.
  const std::uint64_t before = requests_.empty()
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : requests_.front();
  std::size_t taken = 0;
  while (count_ > 0 && ring_[head_].sequence < before) {
    records.push_back(std::move(ring_[head_].record));
    head_ = (head_ + 1) % ring_.size();
    --count_;
    ++taken;
  }
  const std::size_t waiting = writers_waiting_;
  lock.unlock();
  // One wake-up for all the room taken at once, not one per record.
  if (waiting == 1 || (waiting > 1 && taken == 1)) {
    writable_.notify_one();
  } else if (waiting > 1) {
    writable_.notify_all();
  }
  return Taken::kRecords;
}

void RecordQueue::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  pending_.store(true, std::memory_order_relaxed);
  for (Entry& entry : ring_) {
    entry.record.reset();
  }
  count_ = 0;
  requests_.clear();
  readable_.notify_all();
  writable_.notify_all();
  taken_.notify_all();
}

std::size_t RecordQueue::Waiting() {
  std::lock_guard lock(mutex_);
  return writers_waiting_ + requests_.size();
}

Task::~Task() {
  Wait();
}

bool Task::Start(std::function<void()> body) {
  std::lock_guard join_lock(join_mutex_);
  auto run = [this, body = std::move(body)] {
    body();
    std::lock_guard lock(mutex_);
    ended_ = true;
    ended_cv_.notify_all();
  };
  // std::thread reports a failure to create the thread by throwing; this is
  // the one place that could raise it.
  try {
    thread_ = std::thread(std::move(run));
    // A name of its own tells the writers' tasks apart from other threads
    // in a debugger, in top, and in the tests that watch tasks start; set
    // here, so it is there by the time Start returns.
    ::pthread_setname_np(thread_.native_handle(), kTaskThreadName);
    // As batch work the task, once woken, waits for a free turn on a CPU
    // instead of preempting the logging caller that woke it: on a busy
    // machine that preemption cost the caller tens of microseconds. Its
    // share of the CPU stays that of any other thread; where the policy
    // cannot be set, the task runs as it is.
    const sched_param batch{};
    (void)::pthread_setschedparam(thread_.native_handle(), SCHED_BATCH, &batch);
  } catch (const std::system_error&) {
    return false;
  }
  std::lock_guard lock(mutex_);
  started_ = true;
  return true;
}

void Task::Wait() {
  std::lock_guard join_lock(join_mutex_);
  if (thread_.joinable()) {
    thread_.join();
  }
}

bool Task::WaitFor(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    if (!started_) {
      return true;
    }
    if (!ended_cv_.wait_for(lock, timeout, [&] { return ended_; })) {
      return false;
    }
  }
  Wait();
  return true;
}

}  // namespace logger
