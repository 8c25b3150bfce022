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
  // A render cycle abandoned inside process() (it does not return) is still in there: no other
  // cycle may call it until that call comes back. Set by the engine, cleared by the call's thread
  // once it is back.
  std::atomic<bool> stuck{false};
};

}  // namespace ambio
