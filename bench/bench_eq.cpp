// Equaliser design for a whole room, as every chain rebuild (every fader step) does it: the
// sections of each speaker's bands at 48 kHz and their average gain for the level-matched bypass.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/eq/ParametricEQ.h"

namespace {

std::vector<std::vector<ambio::EQBand>> room(int speakers, int bands) {
  const ambio::EQType types[] = {ambio::EQType::peak, ambio::EQType::lowShelf, ambio::EQType::highShelf,
                                 ambio::EQType::highPass, ambio::EQType::lowPass};
  std::vector<std::vector<ambio::EQBand>> all(speakers);
  for (int s = 0; s < speakers; ++s)
    for (int b = 0; b < bands; ++b) {
      ambio::EQBand band;
      band.type = types[(s + b) % 5];
      band.freq = 30.0 * (b + 1) * (b + 1) + s;
      band.gainDb = (b % 2 ? -1.0 : 1.0) * (1 + b % 6);
      band.q = 0.5 + 0.3 * b;
      all[s].push_back(band);
    }
  return all;
}

void BM_RoomEqualiserDesign(benchmark::State& state) {
  const auto speakers = room(12, 10);
  for (auto _ : state) {
    double total = 0;
    for (const auto& bands : speakers) {
      const auto sections = ambio::ParametricEQ::coefficients(bands, 48000);
      total += ambio::Biquad::averageGainDb(sections, 48000);
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["speakers"] = 12;
  state.counters["bands"] = 10;
}
BENCHMARK(BM_RoomEqualiserDesign)->Unit(benchmark::kMicrosecond);

void BM_DesignOnly(benchmark::State& state) {
  const auto speakers = room(12, 10);
  for (auto _ : state)
    for (const auto& bands : speakers) benchmark::DoNotOptimize(ambio::ParametricEQ::coefficients(bands, 48000));
}
BENCHMARK(BM_DesignOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
