/*
 * Runs queued closures one at a time on a worker thread owned by the queue. Posting pushes an item
 * under mutex_ and wakes the worker, which takes the earliest due item and releases the lock while
 * running it. A process-wide registry lets anyWorkDue look into each live queue.
 */
#include "platform/dispatch/SerialQueue.h"

#include <algorithm>
#include <future>
#include <set>

namespace ambio::platform {

namespace {

// Every live queue, for anyWorkDue(). Never destroyed: a queue owned by a static object may
// outlive every function-local static.
struct Registry {
  std::mutex mutex;
  std::set<SerialQueue*> queues;
};
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}

}  // namespace

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
  worker_ = std::thread([this] { run(); });
  std::lock_guard guard(registry().mutex);
  registry().queues.insert(this);
}

SerialQueue::~SerialQueue() {
  {
    // Leaving the registry first keeps anyWorkDue, which holds this same mutex throughout its
    // scan, from reaching a queue being torn down.
    std::lock_guard guard(registry().mutex);
    registry().queues.erase(this);
  }
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void SerialQueue::async(std::function<void()> work) { asyncAfter(0, std::move(work)); }

void SerialQueue::asyncAfter(Clock::HostNs delay, std::function<void()> work) {
  const Clock::HostNs due = Clock::nowNs() + (delay > 0 ? delay : 0);
  {
    std::lock_guard lock(mutex_);
    items_.push(Item{due, nextOrder_++, std::move(work)});
  }
  wake_.notify_all();
}

void SerialQueue::sync(const std::function<void()>& work) {
  std::promise<void> done;
  // Capturing by reference works because sync does not return until the closure has signalled.
  async([&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (items_.empty()) {
      if (stopping_) return;
      wake_.wait(lock);
      continue;
    }
    const Clock::HostNs now = Clock::nowNs();
    if (items_.top().due > now) {
      if (stopping_) return;  // delayed work is dropped on shutdown
      // A notify ends this wait early, so a new item due sooner than the present top is seen on
      // the next pass.
      wake_.wait_for(lock, Clock::realDuration(items_.top().due - now));
      continue;
    }
    // top() is const; moving out only the closure leaves due and order, which pop() compares,
    // intact.
    auto work = std::move(const_cast<Item&>(items_.top()).work);
    items_.pop();
    // Set before unlocking, so anyWorkDue cannot see the item gone from the queue yet not counted
    // as running.
    running_ = true;
    lock.unlock();
    work();
    lock.lock();
    running_ = false;
  }
}

bool SerialQueue::anyWorkDue() {
  const Clock::HostNs now = Clock::nowNs();
  std::lock_guard guard(registry().mutex);
  return std::any_of(registry().queues.begin(), registry().queues.end(), [now](SerialQueue* q) {
    std::lock_guard lock(q->mutex_);
    return q->running_ || (!q->items_.empty() && q->items_.top().due <= now);
  });
}

}  // namespace ambio::platform
