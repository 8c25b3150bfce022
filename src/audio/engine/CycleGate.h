#pragma once
// The door of one engine start's I/O block: every cycle the device calls enters it and leaves it,
// and the engine's stop closes it. It lets the engine stop without waiting for a cycle that a
// plug-in holds for good, and still never lets two cycles render at once:
// - a cycle that is abandoned inside a plug-in's call (OutputEngine::abandonStuckRender) is
//   released from the gate, so a fresh thread's cycles may enter while the stuck thread is still
//   in there (it touches nothing once back, see OutputEngineRender.cpp);
// - it closes only while no cycle is inside: the engine waits for a cycle that runs, never for a
//   released one; after that no cycle enters again, whichever thread calls.
//
// One atomic word: the number of the last cycle that entered, whether it is inside, whether the
// gate is closed. Numbers never repeat, so the main thread can act on the exact cycle it saw.
// Nothing here waits: enter() and leave() are real-time safe; release() and tryClose() are for
// the main thread.
#include <atomic>
#include <cstdint>

namespace ambio {

class CycleGate {
 public:
  // The number of the cycle now let in (from 1 on), or 0 when the gate is closed or a cycle is
  // inside already.
  std::uint64_t enter() noexcept {
    std::uint64_t word = word_.load(std::memory_order_relaxed);
    do {
      if (word & (kInside | kClosed)) return 0;
    } while (!word_.compare_exchange_weak(word, (number(word) + 1) << kFlagBits | kInside, std::memory_order_acquire,
                                          std::memory_order_relaxed));
    return number(word) + 1;
  }

  // The cycle `entered` is over; nothing when it was released meanwhile.
  void leave(std::uint64_t entered) noexcept {
    std::uint64_t word = word_.load(std::memory_order_relaxed);
    while (number(word) == entered && (word & kInside) &&
           !word_.compare_exchange_weak(word, word & ~kInside, std::memory_order_release, std::memory_order_relaxed)) {
    }
  }

  // The cycle inside, 0 when none.
  std::uint64_t inside() const noexcept {
    const std::uint64_t word = word_.load(std::memory_order_acquire);
    return (word & kInside) ? number(word) : 0;
  }

  // Cycle `stuck` no longer counts as inside: the next call of the block may enter. False when
  // that cycle is not inside any more.
  bool release(std::uint64_t stuck) noexcept {
    std::uint64_t word = word_.load(std::memory_order_acquire);
    while (number(word) == stuck && (word & kInside))
      if (word_.compare_exchange_weak(word, word & ~kInside, std::memory_order_acq_rel, std::memory_order_acquire))
        return true;
    return false;
  }

  // Closes the gate unless a cycle is inside (false then: the caller waits for it to leave, or
  // releases it). Once closed no cycle enters again.
  bool tryClose() noexcept {
    std::uint64_t word = word_.load(std::memory_order_acquire);
    for (;;) {
      if (word & kClosed) return true;
      if (word & kInside) return false;
      if (word_.compare_exchange_weak(word, word | kClosed, std::memory_order_acq_rel, std::memory_order_acquire))
        return true;
    }
  }

  bool closed() const noexcept { return word_.load(std::memory_order_acquire) & kClosed; }

 private:
  static constexpr std::uint64_t kInside = 1;
  static constexpr std::uint64_t kClosed = 2;
  static constexpr int kFlagBits = 2;
  static std::uint64_t number(std::uint64_t word) { return word >> kFlagBits; }

  std::atomic<std::uint64_t> word_{0};
};

}  // namespace ambio
