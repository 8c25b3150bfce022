// The microphone's I/O procedure body. Runs on the device's real-time thread:
// - no allocation, no Qt, no waiting;
// - `lock_` is tried (RealtimeTry, UnfairLock.h), never waited for, once a cycle, to publish
//   `base_`, `written_` and `peak_` from the callback's own copies (captureBase_,
//   captureWritten_, capturePeak_). When it is busy they are published by a later cycle: nothing
//   recorded is lost, the main thread only sees it a cycle later. Ring slots are written without
//   it (readers copy a window only after `written_` covers it).
#include <cmath>

#include "calibration/microphone/MicRecorder.h"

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

  // Only this callback ever writes the base, so its own copy is the base.
  if (captureBase_ < 0) captureBase_ = t;
  const auto off = static_cast<std::int64_t>(t - captureBase_);
  const auto* samples = static_cast<const float*>(buffer->data);
  const std::int64_t c = channel_ - g;
  // The peak gathers in a local: the ring's stores could alias a member, which would then be
  // stored and read back at every sample.
  float peak = capturePeak_;
  for (std::int64_t i = 0; i < frames; ++i) {
    const float x = samples[i * n + c];
    ring_[static_cast<std::size_t>((off + i) & kRingMask)] = x;
    peak = std::fmax(peak, std::fabs(x));
  }
  capturePeak_ = peak;
  captureWritten_ = t + static_cast<double>(frames);

  platform::RealtimeTry guard(lock_);
  if (!guard) return;
  base_ = captureBase_;
  written_ = captureWritten_;
  peak_ = std::fmax(peak_, capturePeak_);
  capturePeak_ = 0;
}

}  // namespace ambio
