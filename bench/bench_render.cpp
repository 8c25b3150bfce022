// The render cycle of a 7.1.4 configuration: 12 active channels with ten equaliser bands each,
// delays and a listen-as fold-down, at 512 frames per cycle. Reported as a multiple of real
// time on one core (x_realtime); the goal is at least 100, aiming at 200.
#include <benchmark/benchmark.h>

#include "RenderBench.h"
#include "audio/ChainBuilder.h"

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

}  // namespace
