// The equaliser's response curve as each redraw computes it: the editor's full curve (241
// points) while a slider is dragged, and the compact curves (61 points) of a 7.1.4 console's
// twelve strips, each with ten bands.
#include <benchmark/benchmark.h>

#include <vector>

#include "shell/sheets/ResponseCurve.h"

namespace {

std::vector<ambio::EQBand> tenBands(int seed) {
  const ambio::EQType types[] = {ambio::EQType::peak, ambio::EQType::lowShelf,
                                 ambio::EQType::highShelf, ambio::EQType::highPass,
                                 ambio::EQType::lowPass};
  std::vector<ambio::EQBand> bands;
  for (int b = 0; b < 10; ++b) {
    ambio::EQBand band;
    band.type = types[(seed + b) % 5];
    band.freq = 25.0 * (b + 1) * (b + 1) + seed;
    band.gainDb = (b % 2 ? -1.0 : 1.0) * (1 + b % 6);
    band.q = 0.5 + 0.3 * b;
    bands.push_back(band);
  }
  return bands;
}

void BM_EditorCurve(benchmark::State& state) {
  const auto bands = tenBands(0);
  for (auto _ : state)
    benchmark::DoNotOptimize(ambio::ResponseCurve::curve(bands, false, {840, 220}));
  state.counters["redraws_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EditorCurve);

void BM_ConsoleCompactCurves(benchmark::State& state) {
  std::vector<std::vector<ambio::EQBand>> strips;
  for (int s = 0; s < 12; ++s) strips.push_back(tenBands(s));
  for (auto _ : state)
    for (const auto& bands : strips)
      benchmark::DoNotOptimize(ambio::ResponseCurve::curve(bands, true, {90, 40}));
  state.counters["consoles_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConsoleCompactCurves);

}  // namespace
