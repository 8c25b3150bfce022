#pragma once
// The real-time lock rule (platform/sync/UnfairLock.h) put to the test: a thread of the lowest
// priority holds a lock, as a main thread preempted inside its critical section would, while a
// real-time cycle runs on a thread of its own; the cycle must complete while the lock is held.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/sync/UnfairLock.h"
#include "support/Wait.h"

namespace ambio::test {

class LowPriorityHolder {
 public:
  explicit LowPriorityHolder(platform::UnfairLock& lock) {
    thread_ = std::thread([this, &lock] {
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);  // the lowest a thread can have
      std::lock_guard held(lock);
      std::unique_lock guard(mutex_);
      holding_ = true;
      changed_.notify_all();
      changed_.wait(guard, [this] { return released_; });
    });
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return holding_; });
  }
  ~LowPriorityHolder() { release(); }

  void release() {
    {
      std::lock_guard guard(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool released_ = false;
};

// Runs `cycle` on a thread of its own and reports whether it returned within limitMs while
// `lock` was held at the lowest priority. The lock is released either way, so a cycle that
// waited for it ends and its thread is joined.
inline bool completesWhileHeld(platform::UnfairLock& lock, const std::function<void()>& cycle, int limitMs = 10'000) {
  LowPriorityHolder holder(lock);
  std::atomic<bool> done{false};
  std::thread device([&] {
    cycle();
    done = true;
  });
  const bool completed = waitFor([&] { return done.load(); }, limitMs);
  holder.release();
  device.join();
  return completed;
}

}  // namespace ambio::test
