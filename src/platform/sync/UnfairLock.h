#pragma once
// The short-held lock for state shared between a real-time thread (the render, capture and
// microphone callbacks) and the other threads. It never allocates and never sleeps in the
// kernel.
//
// The rule for every such lock:
// - A real-time thread never waits for it. It takes it with RealtimeTry, which retries for about
//   a microsecond (long enough for another real-time thread's few instructions under the lock)
//   and then gives up; the callback then goes on with what it took in an earlier cycle, and
//   hands over what it has to publish in a later one (each real-time file says what). A real-
//   time thread that waited instead would wait on whichever thread holds the lock: a main
//   thread preempted while holding it could hold the callback up for as long as it stays off
//   its core, and a SCHED_FIFO callback spinning or yielding on that core keeps it off for good.
// - Any other thread takes it with lock() (std::lock_guard) and holds it for a few reads or
//   writes: no allocation, no logging, no Qt, never two of these locks at once.
#include <atomic>
#include <mutex>
#include <thread>

namespace ambio::platform {

class UnfairLock {
 public:
  UnfairLock() = default;
  UnfairLock(const UnfairLock&) = delete;
  UnfairLock& operator=(const UnfairLock&) = delete;

  // For threads that may wait: spins briefly, then yields until the lock is free.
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

  // For real-time threads: a bounded number of tries; false when the lock stayed busy.
  bool tryLockRealtime() noexcept {
    for (int tries = 0; tries < kRealtimeTries; ++tries) {
      if (try_lock()) return true;
      relax();
    }
    return false;
  }

  // Runs fn with the lock held and returns its result (threads that may wait).
  template <typename Fn>
  auto withLock(Fn&& fn) {
    std::lock_guard guard(*this);
    return fn();
  }

 private:
  static constexpr int kRealtimeTries = 128;

  static void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
  }

  std::atomic<bool> locked_{false};
};

// The real-time side's guard: holds the lock only when tryLockRealtime() got it.
//   if (RealtimeTry guard(lock); guard) { ...copy the shared values... }
class RealtimeTry {
 public:
  explicit RealtimeTry(UnfairLock& lock) noexcept : lock_(lock), held_(lock.tryLockRealtime()) {}
  ~RealtimeTry() {
    if (held_) lock_.unlock();
  }
  RealtimeTry(const RealtimeTry&) = delete;
  RealtimeTry& operator=(const RealtimeTry&) = delete;
  explicit operator bool() const noexcept { return held_; }

 private:
  UnfairLock& lock_;
  bool held_;
};

}  // namespace ambio::platform
