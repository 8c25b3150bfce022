// The capture callback: copies what the tapped programs played into the capture ring.
//
// Real-time rules for everything in this file:
// - it runs on the capture device's real-time thread: no allocation, no freeing, no logging,
//   no Qt, no waiting on another thread;
// - `ringLock_` is tried (RealtimeTry, UnfairLock.h), never waited for, twice per callback: to
//   read the ring positions, then to advance the writer (pulling a reader that fell too far
//   behind up to it). When it is busy (another thread holds it), this callback's block is not
//   added to the ring. The frame slots it fills lie ahead of the reader, so the render cycle
//   never reads them while they are written.
#include <algorithm>
#include <cstring>

#include "audio/engine/OutputEngine.h"

namespace ambio {

void OutputEngine::captureIn(const hw::BufferList& in) noexcept {
  const std::uint32_t bufferTotal = in.numberBuffers;
  if (bufferTotal == 0) return;
  const auto& buffer = in.buffers[bufferTotal - 1];
  if (!buffer.data || buffer.numberChannels == 0) return;
  const std::int64_t channels = buffer.numberChannels;
  const std::int64_t n = buffer.dataByteSize / (4 * channels);
  std::int64_t w, r;
  {
    platform::RealtimeTry guard(ringLock_);
    if (!guard) return;
    w = capW_;
    r = capR_;
  }
  const auto* samples = static_cast<const float*>(buffer.data);
  const std::int64_t copyChannels = std::min<std::int64_t>(channels, kMaxChannels);
  for (std::int64_t i = 0; i < n; ++i) {
    float* slot = capBuf_.get() + ((w + i) & (kCaptureFrames - 1)) * kMaxChannels;
    std::memcpy(slot, samples + i * channels, copyChannels * sizeof(float));
  }
  platform::RealtimeTry guard(ringLock_);
  if (!guard) return;
  capW_ += n;
  capCalls_ += 1;
  if (capW_ - r > 15360) capR_ = capW_ - 2048;  // the reader stalled: keep the newest audio
}

}  // namespace ambio
