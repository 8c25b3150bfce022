#pragma once
// What the render cycle asks of an effect placed in a channel's chain after the equaliser.
// A hosted plug-in instance is one; tests use plain ones.
#include <atomic>

namespace ambio {

class RenderInsert {
 public:
  // The render cycle never calls process with more frames than this; larger cycles skip it.
  static constexpr int kMaxFrames = 4096;

  virtual ~RenderInsert() = default;

  // Real-time: processes one channel's samples in place, frames ≤ kMaxFrames. Must not
  // allocate, lock for long or wait. A failed call leaves the samples as they were.
  virtual void process(float* samples, int frames) noexcept = 0;

  // Written by the chain builder on the main thread, read by the render cycle without a lock.
  std::atomic<bool> bypass{false};
};

}  // namespace ambio
