#pragma once
// The graph clock as a node last saw it: the cycle's sample position, its host time and the
// length of a sample, published by the real-time thread once per cycle and read by any thread
// (a sequence counter makes the read consistent without a lock). Converts host time to sample
// time and back.
#include <atomic>
#include <cstdint>
#include <optional>

namespace ambio::platform::hw::pipewire {

class PipeWireClockAnchor {
 public:
  struct Value {
    double position = 0;        // samples at the start of the cycle
    std::int64_t hostNs = 0;    // platform host time of that start
    double nsPerSample = 1e9 / 48000.0;
    std::uint32_t frames = 0;   // the cycle's length
  };

  // Real-time side, one writer (the node's cycle): no allocation, no lock. The sequence is odd
  // while the payload is being written; the release fence keeps the payload's stores after the
  // odd value for any reader that sees one of them.
  void publish(const Value& v) noexcept {
    const auto seq = seq_.load(std::memory_order_relaxed);
    seq_.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    position_.store(v.position, std::memory_order_relaxed);
    hostNs_.store(v.hostNs, std::memory_order_relaxed);
    nsPerSample_.store(v.nsPerSample, std::memory_order_relaxed);
    frames_.store(v.frames, std::memory_order_relaxed);
    seq_.store(seq + 2, std::memory_order_release);
  }

  // Any thread. The acquire fence keeps the payload's loads before the second read of the
  // sequence: a payload word the writer was changing meanwhile shows as a changed sequence, on a
  // weakly ordered processor too, and the read is tried again.
  std::optional<Value> read() const {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const auto before = seq_.load(std::memory_order_acquire);
      if (before == 0) return std::nullopt;
      if (before & 1) continue;
      Value v{position_.load(std::memory_order_relaxed), hostNs_.load(std::memory_order_relaxed),
              nsPerSample_.load(std::memory_order_relaxed), frames_.load(std::memory_order_relaxed)};
      std::atomic_thread_fence(std::memory_order_acquire);
      if (seq_.load(std::memory_order_relaxed) == before) return v;
    }
    return std::nullopt;
  }

  static double sampleAt(const Value& v, std::int64_t hostNs) {
    return v.position + static_cast<double>(hostNs - v.hostNs) / v.nsPerSample;
  }
  static std::int64_t hostAt(const Value& v, double sample) {
    return v.hostNs + static_cast<std::int64_t>((sample - v.position) * v.nsPerSample);
  }

 private:
  std::atomic<std::uint64_t> seq_{0};
  std::atomic<double> position_{0};
  std::atomic<std::int64_t> hostNs_{0};
  std::atomic<double> nsPerSample_{1e9 / 48000.0};
  std::atomic<std::uint32_t> frames_{0};
};

}  // namespace ambio::platform::hw::pipewire
