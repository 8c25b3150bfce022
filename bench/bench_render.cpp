// The render cycle of a 7.1.4 configuration: 12 active channels with ten equaliser bands each,
// delays and a listen-as fold-down, at 512 frames per cycle. Reported as a multiple of real
// time on one core (x_realtime); the goal is at least 100, aiming at 200. The same cycle for
// the common layouts (2.0, 2.1, 5.1, 7.1.4 without fold-down) shows that no layout pays for
// another's: the cost should grow with the channels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "RenderBench.h"
#include "audio/engine/ChainBuilder.h"
#include "audio/render/RenderFilterBank.h"

using namespace ambio;

namespace {

void realtimeCounter(benchmark::State& state, int frames) {
  state.counters["x_realtime"] =
      benchmark::Counter(double(frames) / 48000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderCycle714(benchmark::State& state) {
  const int frames = 512, channels = 12;
  OutputEngine engine;
  engine.setChain(ChainBuilder::build(bench::sevenOneFour(), {.listenAs = ListenAs::s51}, channels));
  bench::RenderRig rig(engine, channels, frames);
  for (auto _ : state) {
    rig.cycle();
    benchmark::DoNotOptimize(rig.output());
  }
  realtimeCounter(state, frames);
}
BENCHMARK(BM_RenderCycle714);

// The whole cycle of a layout, every speaker with ten bands, no fold-down.
void BM_RenderLayout(benchmark::State& state, SpeakerLayout layout) {
  const int frames = 512;
  const int channels = static_cast<int>(layout.speakers().size());
  OutputEngine engine;
  engine.setChain(ChainBuilder::build(bench::busy(layout), {}, channels));
  bench::RenderRig rig(engine, channels, frames);
  for (auto _ : state) {
    rig.cycle();
    benchmark::DoNotOptimize(rig.output());
  }
  realtimeCounter(state, frames);
}
BENCHMARK_CAPTURE(BM_RenderLayout, 2.0, SpeakerLayout::stereo);
BENCHMARK_CAPTURE(BM_RenderLayout, 2.1, SpeakerLayout::s21);
BENCHMARK_CAPTURE(BM_RenderLayout, 5.1, SpeakerLayout::s51);
BENCHMARK_CAPTURE(BM_RenderLayout, 7.1.4, SpeakerLayout::s714);

// The equaliser stage alone: lanes of ten sections over 512 frames, through `run` (the build
// chosen for that many lanes).
struct Bank {
  static constexpr int kFrames = 512, kSections = 10;
  std::vector<double> coeffs, states;
  std::vector<RenderFilterBank::Lane> lanes;
  std::vector<float> block;
  explicit Bank(int count) : states(count * kSections * 2, 0.0), block(kFrames * RenderFilterBank::kMaxLanes) {
    for (int k = 0; k < kSections; ++k) coeffs.insert(coeffs.end(), {0.9, -1.7, 0.8, -1.75, 0.78});
    for (int j = 0; j < count; ++j) lanes.push_back({coeffs.data(), kSections, states.data() + j * kSections * 2});
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (float& v : block) v = noise(rng);
  }
};

void BM_FilterBank12x10(benchmark::State& state) {
  Bank bank(12);
  for (auto _ : state) {
    RenderFilterBank::run(bank.lanes.data(), 12, bank.block.data(), Bank::kFrames);
    benchmark::DoNotOptimize(bank.block.data());
  }
  realtimeCounter(state, Bank::kFrames);
}
BENCHMARK(BM_FilterBank12x10);

// Each build on its own, for 2, 3, 6 and 12 lanes: what the start-up choice picks among.
void BM_FilterBankBuild(benchmark::State& state) {
  const auto builds = RenderFilterBank::buildsForThisProcessor();
  const auto build = static_cast<std::size_t>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  if (build >= builds.size()) return state.SkipWithError("no such build on this processor");
  Bank bank(count);
  const std::vector<float> input = bank.block;
  for (auto _ : state) {
    // A fresh block each time, so no build meets grown or denormal values; the copy (32 KB) is
    // in every build's figure alike.
    std::copy(input.begin(), input.end(), bank.block.begin());
    builds[build].run(bank.lanes.data(), count, bank.block.data(), Bank::kFrames);
    benchmark::DoNotOptimize(bank.block.data());
  }
  state.SetLabel(std::string(builds[build].name) + (RenderFilterBank::chosenBuild(count) == int(build) ? " (chosen)" : ""));
  realtimeCounter(state, Bank::kFrames);
}
BENCHMARK(BM_FilterBankBuild)->ArgsProduct({{0, 1, 2, 3, 4}, {2, 3, 6, 12}});

}  // namespace
