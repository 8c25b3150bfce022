#pragma once
// A short-held lock for state shared with real-time threads. It never sleeps in the kernel
// while uncontended, never allocates, and spins briefly before yielding. Critical sections
// under it are a few reads or writes: never allocate, log or call Qt while holding it, and
// never hold two of them at once.
#include <atomic>
#include <thread>

namespace ambio::platform {

class UnfairLock {
 public:
  UnfairLock() = default;
  UnfairLock(const UnfairLock&) = delete;
  UnfairLock& operator=(const UnfairLock&) = delete;

  void lock() noexcept {
    for (int spins = 0; !try_lock(); ++spins) {
      if (spins < 64) continue;
      std::this_thread::yield();
    }
  }
  bool try_lock() noexcept {
    return !locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire);
  }
  void unlock() noexcept { locked_.store(false, std::memory_order_release); }

  // Runs fn with the lock held and returns its result.
  template <typename Fn>
  auto withLock(Fn&& fn) {
    std::lock_guard guard(*this);
    return fn();
  }

 private:
  std::atomic<bool> locked_{false};
};

}  // namespace ambio::platform
