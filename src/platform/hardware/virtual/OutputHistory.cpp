/*
 * Keeps a fixed number of recent frames per channel by masking each sample time into a
 * power-of-two ring. Writes move the valid window from begin_ to end_ and wake waiters; reads copy
 * only what lies inside that window. The mutex guards the window, the samples and the closed flag
 * together, so a reader never sees a half-written block.
 */
#include "platform/hardware/virtual/OutputHistory.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace ambio::platform::hw {

namespace {

// Rounding up lets slots be found with a mask instead of a division: 100000 frames become 131072.
std::int64_t powerOfTwoAtLeast(std::int64_t frames) {
  std::int64_t capacity = 1;
  while (capacity < frames) capacity <<= 1;
  return capacity;
}

}  // namespace

OutputHistory::OutputHistory(int channels, std::int64_t capacityFrames)
    : channels_(channels),
      capacity_(powerOfTwoAtLeast(capacityFrames)),
      frames_(static_cast<float*>(std::calloc(static_cast<std::size_t>(std::max(channels_, 1) * capacity_), sizeof(float))),
              std::free) {
  if (!frames_) throw std::bad_alloc();
}

void OutputHistory::write(std::int64_t from, const float* interleaved, std::int64_t frames) {
  std::unique_lock guard(mutex_);
  const std::int64_t mask = capacity_ - 1;
  // With capacity 8 and end_ 10, a write from 13 first zeroes times 10 to 12 in slots 2 to 4,
  // which still hold samples from a lap earlier.
  if (end_ != 0 && from > end_ && from - end_ < capacity_) {
    // Cycles left out (a device far behind its clock): they read as silence, what came before
    // stays readable.
    for (int c = 0; c < channels_; ++c) {
      float* line = frames_.get() + c * capacity_;
      for (std::int64_t t = end_; t < from; ++t) line[t & mask] = 0.0f;
    }
  } else if (from != end_ || end_ == 0) {
    begin_ = from;  // the first write, a step back, or a gap longer than the history: afresh
  }
  for (int c = 0; c < channels_; ++c) {
    float* line = frames_.get() + c * capacity_;
    for (std::int64_t i = 0; i < frames; ++i) line[(from + i) & mask] = interleaved[i * channels_ + c];
  }
  end_ = from + frames;
  // Anything older than one capacity has just been overwritten, so it leaves the window.
  begin_ = std::max(begin_, end_ - capacity_);
  guard.unlock();
  written_.notify_all();
}

void OutputHistory::read(int channel, std::int64_t from, std::int64_t count, float* out) const {
  std::fill(out, out + count, 0.0f);
  if (channel < 0 || channel >= channels_) return;
  std::lock_guard guard(mutex_);
  const std::int64_t lo = std::max(from, begin_);
  const std::int64_t hi = std::min(from + count, end_);
  const float* line = frames_.get() + channel * capacity_;
  const std::int64_t mask = capacity_ - 1;
  for (std::int64_t t = lo; t < hi; ++t) out[t - from] = line[t & mask];
}

std::vector<float> OutputHistory::read(int channel, std::int64_t from, std::int64_t count) const {
  std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  read(channel, from, static_cast<std::int64_t>(out.size()), out.data());
  return out;
}

std::int64_t OutputHistory::end() const {
  std::lock_guard guard(mutex_);
  return end_;
}

bool OutputHistory::waitForEnd(std::int64_t sample) const {
  std::unique_lock guard(mutex_);
  // Closing ends the wait, but the result still depends on end_ alone, so frames written before
  // the close count.
  written_.wait(guard, [&] { return end_ >= sample || closed_; });
  return end_ >= sample;
}

void OutputHistory::close() {
  {
    std::lock_guard guard(mutex_);
    closed_ = true;
  }
  written_.notify_all();
}

}  // namespace ambio::platform::hw
