#pragma once
// What the render benchmarks share: busy configurations (7.1.4 and the others) and an engine fed a ring of
// noise, rendered one cycle at a time the way the output device's callback drives it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "audio/engine/OutputEngine.h"
#include "audio/model/SpeakerConfig.h"

namespace ambio::bench {

// Every speaker of the layout on outputs 1, 2, …, each with a trim, a delay and ten equaliser
// bands.
inline SpeakerConfig busy(SpeakerLayout layout) {
  SpeakerConfig config;
  config.deviceUID = "bench";
  config.layout = layout;
  const EQType types[] = {EQType::highPass, EQType::lowShelf, EQType::peak, EQType::peak, EQType::peak,
                          EQType::peak,     EQType::peak,     EQType::peak, EQType::highShelf, EQType::lowPass};
  int channel = 1;
  for (Speaker s : config.layout.speakers()) {
    SpeakerSetting setting;
    setting.channel = channel;
    setting.trimDb = -0.5 * channel;
    setting.delayMs = 0.7 * channel;
    for (int b = 0; b < 10; ++b) {
      EQBand band;
      band.type = types[b];
      band.freq = 30.0 * std::pow(2.0, b * 0.95);
      band.gainDb = (b % 3 - 1) * 3.0;
      band.q = 0.7 + 0.2 * b;
      setting.eq.push_back(band);
    }
    config.settings[s] = setting;
    ++channel;
  }
  return config;
}

// Twelve speakers on outputs 1-12, each with a trim, a delay and ten equaliser bands.
inline SpeakerConfig sevenOneFour() { return busy(SpeakerLayout::s714); }

// An engine's render cycle over a capture ring full of noise; the chain is the caller's.
class RenderRig {
 public:
  RenderRig(OutputEngine& engine, int channels, int frames)
      : engine_(engine),
        channels_(channels),
        frames_(frames),
        inStorage_(platform::hw::BufferList::sizeFor(1)),
        outStorage_(platform::hw::BufferList::sizeFor(1)),
        programme_(16384 * std::size_t(channels)),
        output_(std::size_t(frames) * channels) {
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (float& v : programme_) v = noise(rng);
    auto& in = list(inStorage_);
    in.numberBuffers = 1;
    in.buffers[0] = {std::uint32_t(channels), std::uint32_t(programme_.size() * 4), programme_.data()};
    engine_.resetCaptureRing(channels);
    engine_.captureIn(in);
    auto& out = list(outStorage_);
    out.numberBuffers = 1;
    out.buffers[0] = {std::uint32_t(channels), std::uint32_t(output_.size() * 4), output_.data()};
  }

  // One output cycle, reading the ring as if the capture ran two cycles ahead.
  void cycle() {
    engine_.setRingPositions({read_ + 2 * frames_, read_, channels_, 1, true});
    engine_.render(list(outStorage_), time_);
    read_ = (read_ + frames_) % 8192;
  }
  const float* output() const { return output_.data(); }

 private:
  static platform::hw::BufferList& list(std::vector<std::byte>& storage) {
    return *reinterpret_cast<platform::hw::BufferList*>(storage.data());
  }

  OutputEngine& engine_;
  std::int64_t channels_, frames_;
  std::vector<std::byte> inStorage_, outStorage_;
  std::vector<float> programme_, output_;
  platform::hw::TimeStamp time_;
  std::int64_t read_ = 0;
};

}  // namespace ambio::bench
