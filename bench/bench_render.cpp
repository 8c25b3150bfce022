// The render cycle of a 7.1.4 configuration: 12 active channels with ten equaliser bands each,
// delays and a listen-as fold-down, at 512 frames per cycle. Reported as a multiple of real
// time on one core (x_realtime); the goal is at least 100, aiming at 200.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "RenderBench.h"
#include "audio/ChainBuilder.h"
#include "audio/RenderFilterBank.h"

using namespace ambio;

namespace {

void BM_RenderCycle714(benchmark::State& state) {
  const int frames = 512, channels = 12;
  OutputEngine engine;
  engine.setChain(ChainBuilder::build(bench::sevenOneFour(), {.listenAs = ListenAs::s51}, channels));
  bench::RenderRig rig(engine, channels, frames);
  for (auto _ : state) {
    rig.cycle();
    benchmark::DoNotOptimize(rig.output());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(frames) / 48000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderCycle714);

// The equaliser stage alone: 12 lanes of ten sections over 512 frames.
void BM_FilterBank12x10(benchmark::State& state) {
  const int frames = 512, lanes = 12, sections = 10;
  std::vector<double> coeffs, states(lanes * sections * 2, 0.0);
  for (int k = 0; k < sections; ++k) coeffs.insert(coeffs.end(), {0.9, -1.7, 0.8, -1.75, 0.78});
  std::vector<RenderFilterBank::Lane> bank;
  for (int j = 0; j < lanes; ++j) bank.push_back({coeffs.data(), sections, states.data() + j * sections * 2});
  std::vector<float> block(frames * RenderFilterBank::kMaxLanes);
  std::mt19937 rng(1);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  for (float& v : block) v = noise(rng);
  for (auto _ : state) {
    RenderFilterBank::run(bank.data(), lanes, block.data(), frames);
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(frames) / 48000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilterBank12x10);

}  // namespace
