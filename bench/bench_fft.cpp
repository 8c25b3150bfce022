// Forward and inverse real FFT at the sizes the sweep analysis uses.
#include "platform/fft/RealFFT.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using ambio::platform::RealFFT;

static void BM_RealFFTRoundTrip(benchmark::State& state) {
  const auto n = state.range(0);
  std::vector<float> x(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.001f * float(i * i % 100000));
  RealFFT fft(n);
  std::vector<float> re(x.size() / 2), im(x.size() / 2), y(x.size());
  for (auto _ : state) {
    fft.forward(x, re, im);
    fft.inverse(re, im, y);
    benchmark::DoNotOptimize(y.data());
  }
  // Seconds of 48 kHz audio transformed per second of work.
  state.counters["x_realtime"] = benchmark::Counter(double(n) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RealFFTRoundTrip)->Arg(8192)->Arg(32768)->Arg(524288)->Unit(benchmark::kMicrosecond);
