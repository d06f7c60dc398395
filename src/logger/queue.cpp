#include "logger/queue.hpp"

#include <system_error>
#include <utility>

namespace logger {

RecordQueue::RecordQueue(std::size_t capacity)
    : ring_(capacity == 0 ? 1 : capacity) {}

bool RecordQueue::Push(RecordPtr record) {
  std::unique_lock lock(mutex_);
  if (!(closed_ || stopped_ || count_ < ring_.size())) {
    ++writers_waiting_;
    writable_.wait(
        lock, [&] { return closed_ || stopped_ || count_ < ring_.size(); });
    --writers_waiting_;
  }
  if (closed_ || stopped_) {
    return false;
  }
  ring_[(head_ + count_) % ring_.size()] =
      Entry{std::move(record), next_sequence_++};
  ++count_;
  // Waking costs a system call; skip it while the reader is busy anyway.
  if (reader_waiting_) {
    readable_.notify_one();
  }
  return true;
}

void RecordQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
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
  readable_.notify_one();
  taken_.wait(lock, [&] { return stopped_ || taken_count_ >= ticket; });
  return taken_count_ >= ticket;
}

RecordQueue::Item RecordQueue::Pop() {
  std::unique_lock lock(mutex_);
  auto ready = [&] {
    return stopped_ || closed_ || count_ > 0 || !requests_.empty();
  };
  if (!ready()) {
    reader_waiting_ = true;
    readable_.wait(lock, ready);
    reader_waiting_ = false;
  }
  Item item;
  if (stopped_) {
    return item;
  }
  if (!requests_.empty() &&
      (count_ == 0 || requests_.front() < ring_[head_].sequence)) {
    requests_.pop_front();
    ++taken_count_;
    taken_.notify_all();
    item.kind = Item::Kind::kRequest;
    return item;
  }
  if (count_ == 0) {
    return item;
  }
  item.kind = Item::Kind::kRecord;
  item.record = std::move(ring_[head_].record);
  head_ = (head_ + 1) % ring_.size();
  --count_;
  if (writers_waiting_ > 0) {
    writable_.notify_one();
  }
  return item;
}

void RecordQueue::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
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
