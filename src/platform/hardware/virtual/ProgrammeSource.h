#pragma once
// What another application plays: a music-like programme, pink noise, a tone or silence, as a
// stereo signal indexed by the sample time of the device it plays to. Several readers (the
// device's own output and any tap on it) ask for the same stretch, so the signal is generated
// once into a ring and copied out; a reader far behind gets silence.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/hardware/virtual/Rig.h"

namespace ambio::platform::hw {

class ProgrammeSource {
 public:
  ProgrammeSource(const Rig::Source& source, std::uint32_t seed);

  // Adds gain × the source into `interleaved` (channels per frame) for frames at sample times
  // from..from+frames, on the source's own channels (1-based in the rig).
  void addTo(std::int64_t from, std::int64_t frames, float* interleaved, int channels, float gain);

 private:
  void generateUntil(std::int64_t end);
  float nextSample(int side);

  Rig::Source source_;
  std::mutex mutex_;
  static constexpr std::int64_t kRing = 1 << 15;
  std::vector<float> ring_;      // two sides interleaved
  std::int64_t begin_ = 0;
  std::int64_t end_ = 0;
  bool started_ = false;
  double amplitude_;
  // Generator state.
  std::uint32_t seed_;
  double phase_ = 0;
  float pink_[2][7] = {};
  std::int64_t t_ = 0;
};

}  // namespace ambio::platform::hw
