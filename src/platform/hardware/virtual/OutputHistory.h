#pragma once
// A ring of the last frames a device played or recorded, indexed by device sample time, so a
// test (or the room) can read any recent stretch of one channel. The device's cycle writes whole
// blocks; readers copy under the same short mutex. Frames never written, or already overwritten,
// read as 0. A reader on another device's thread (the microphone hearing the room) can wait
// until the frames it needs have been written.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ambio::platform::hw {

class OutputHistory {
 public:
  OutputHistory(int channels, std::int64_t capacityFrames);

  int channels() const { return channels_; }
  std::int64_t capacity() const { return capacity_; }

  // Frames of `interleaved` (channels() per frame) at sample times from..from+frames. Frames
  // skipped since the last write (a gap shorter than the history) read as 0.
  void write(std::int64_t from, const float* interleaved, std::int64_t frames);
  // One channel, count frames from `from` into out.
  void read(int channel, std::int64_t from, std::int64_t count, float* out) const;
  std::vector<float> read(int channel, std::int64_t from, std::int64_t count) const;
  // Sample time just after the newest frame written (0 before the first write).
  std::int64_t end() const;

  // Waits until end() reaches `sample` or the history is closed; true when the frames are there.
  bool waitForEnd(std::int64_t sample) const;
  // No more frames will come (the device is gone or the World shuts down): waits end at once.
  void close();

 private:
  int channels_;
  std::int64_t capacity_;  // power of two
  mutable std::mutex mutex_;
  mutable std::condition_variable written_;
  bool closed_ = false;
  // Channel-major: channel c at c * capacity_. Zeroed by calloc, so pages of a long history
  // that are never played cost nothing (a world holds seconds of it per device).
  std::unique_ptr<float[], void (*)(void*)> frames_;
  std::int64_t begin_ = 0;     // oldest valid frame
  std::int64_t end_ = 0;
};

}  // namespace ambio::platform::hw
