// The render cycle of a 7.1.4 configuration: 12 active channels with ten equaliser bands each,
// delays and a listen-as fold-down, at 512 frames per cycle. Reported as a multiple of real
// time on one core (x_realtime); the goal is at least 100, aiming at 200.
#include <benchmark/benchmark.h>

#include <random>

#include "audio/ChainBuilder.h"
#include "audio/OutputEngine.h"

using namespace ambio;
namespace hw = platform::hw;

namespace {

SpeakerConfig sevenOneFour() {
  SpeakerConfig config;
  config.deviceUID = "bench";
  config.layout = SpeakerLayout::s714;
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

void BM_RenderCycle714(benchmark::State& state) {
  const int frames = 512, channels = 12;
  OutputEngine engine;
  engine.setChain(ChainBuilder::build(sevenOneFour(), {.listenAs = ListenAs::s51}, channels));
  // A ring full of noise for the capture read.
  std::vector<std::byte> inStorage(hw::BufferList::sizeFor(1)), outStorage(hw::BufferList::sizeFor(1));
  std::vector<float> programme(16384 * channels), output(frames * channels);
  std::mt19937 rng(1);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  for (float& v : programme) v = noise(rng);
  auto& in = *reinterpret_cast<hw::BufferList*>(inStorage.data());
  in.numberBuffers = 1;
  in.buffers[0] = {static_cast<std::uint32_t>(channels), static_cast<std::uint32_t>(programme.size() * 4), programme.data()};
  engine.resetCaptureRing(channels);
  engine.captureIn(in);
  auto& out = *reinterpret_cast<hw::BufferList*>(outStorage.data());
  out.numberBuffers = 1;
  out.buffers[0] = {static_cast<std::uint32_t>(channels), static_cast<std::uint32_t>(output.size() * 4), output.data()};
  hw::TimeStamp time;
  std::int64_t read = 0;
  for (auto _ : state) {
    engine.setRingPositions({read + 2 * frames, read, channels, 1, true});
    engine.render(out, time);
    read = (read + frames) % 8192;
    benchmark::DoNotOptimize(output.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(frames) / 48000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderCycle714);

}  // namespace
