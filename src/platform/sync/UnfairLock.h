#pragma once
// The short-held lock for state shared between a real-time thread (the render, capture and
// microphone callbacks, PipeWire's data thread) and the other threads. It never allocates.
//
// The rule for every such lock:
// - A real-time thread never waits for it. It takes it with RealtimeTry, which retries for about
//   a microsecond (long enough for another real-time thread's few instructions under the lock)
//   and then gives up; the callback then goes on with what it took in an earlier cycle, and
//   hands over what it has to publish in a later one (each real-time file says what). A real-
//   time thread that waited instead would wait on whichever thread holds the lock: a main
//   thread preempted while holding it could hold the callback up for as long as it stays off
//   its core.
// - Any other thread takes it with lock() (std::lock_guard) and holds it for a few reads or
//   writes: no allocation, no logging, no Qt, never two of these locks at once.
//
// Underneath is a priority-inheritance mutex (PTHREAD_PRIO_INHERIT). Uncontended, taking and
// releasing it is one atomic operation each, in user space, and a try that fails returns at once
// without entering the kernel. Contended, a thread in lock() sleeps in the kernel and lends the
// holder its priority until the lock is released, as the system's unfair lock does. A lock that
// spins or yields instead is unsafe beside real-time threads: a SCHED_FIFO thread spinning on a
// lock held by a preempted ordinary thread on the same core never lets that thread run (yielding
// only hands the core to other real-time threads), until the kernel's real-time throttling steps
// in, up to a second later.
#include <pthread.h>

#include <mutex>

namespace ambio::platform {

class UnfairLock {
 public:
  UnfairLock() noexcept {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  ~UnfairLock() { pthread_mutex_destroy(&mutex_); }
  UnfairLock(const UnfairLock&) = delete;
  UnfairLock& operator=(const UnfairLock&) = delete;

  // For threads that may wait.
  void lock() noexcept { pthread_mutex_lock(&mutex_); }
  bool try_lock() noexcept { return pthread_mutex_trylock(&mutex_) == 0; }
  void unlock() noexcept { pthread_mutex_unlock(&mutex_); }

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

  pthread_mutex_t mutex_;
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
