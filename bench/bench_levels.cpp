// The volume-control assistant's poll on the main thread: the band power of the microphone's
// last 32768 samples, taken every 0.2 s while the user turns a knob. x_realtime is how many
// polls' worth of time one poll's work takes in (above 1: the main thread keeps up).
#include <benchmark/benchmark.h>

#include <vector>

#include "calibration/signal/LevelMatch.h"
#include "calibration/signal/MeasureDSP.h"

namespace dsp = ambio::MeasureDSP;

static void BM_AssistantPoll(benchmark::State& state) {
  const auto noise = dsp::pinkNoise(131072);
  const std::vector<float> window(noise.begin(), noise.begin() + 32768);
  const auto band = ambio::sensitivityBand(ambio::Speaker::L);
  for (auto _ : state) benchmark::DoNotOptimize(dsp::bandPowerDb(window, band));
  state.counters["x_realtime"] = benchmark::Counter(0.2, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AssistantPoll)->Unit(benchmark::kMicrosecond);

static void BM_PinkNoiseForTheAssistant(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dsp::pinkNoise(131072).data());
}
BENCHMARK(BM_PinkNoiseForTheAssistant)->Unit(benchmark::kMillisecond);
