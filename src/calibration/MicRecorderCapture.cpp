// The microphone's I/O procedure body. Runs on the device's real-time thread:
// - no allocation, no Qt, no waiting;
// - `lock_` is taken twice a cycle, only to fix `base_` and to publish `written_` and `peak_`;
//   ring slots are written without it (readers copy a window only after `written_` covers it).
#include <cmath>

#include "calibration/MicRecorder.h"

namespace ambio {

void MicRecorder::capture(const platform::hw::BufferList* input, const platform::hw::TimeStamp& inputTime) {
  if (!input || channel_ < 0) return;
  std::int64_t g = 0;  // channels in the buffers before the current one
  const platform::hw::AudioBuffer* buffer = nullptr;
  for (std::uint32_t b = 0; b < input->numberBuffers; ++b) {
    const auto& candidate = input->buffers[b];
    const std::int64_t n = candidate.numberChannels;
    if (n > 0 && g <= channel_ && channel_ < g + n && candidate.data) {
      buffer = &candidate;
      break;
    }
    g += n;
  }
  if (!buffer) return;

  const std::int64_t n = buffer->numberChannels;
  const std::int64_t frames = buffer->dataByteSize < 4 * n ? 0 : buffer->dataByteSize / (4 * n);
  // An empty cycle must not fix the ring's origin.
  if (frames == 0) return;
  const double t = inputTime.sampleTime;

  double base;
  {
    std::lock_guard guard(lock_);
    if (base_ < 0) base_ = t;
    base = base_;
  }
  const auto off = static_cast<std::int64_t>(t - base);
  const auto* samples = static_cast<const float*>(buffer->data);
  const std::int64_t c = channel_ - g;
  float cyclePeak = 0;
  for (std::int64_t i = 0; i < frames; ++i) {
    const float x = samples[i * n + c];
    ring_[static_cast<std::size_t>((off + i) & kRingMask)] = x;
    cyclePeak = std::fmax(cyclePeak, std::fabs(x));
  }

  std::lock_guard guard(lock_);
  written_ = t + static_cast<double>(frames);
  peak_ = std::fmax(peak_, cyclePeak);
}

}  // namespace ambio
