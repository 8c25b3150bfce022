// The calibration's heavy analyses, each on one core: one sweep capture, one equaliser fit,
// one subwoofer alignment, and taking a 3 s sweep's recording from a microphone's own clock onto
// the output's. Memory is handed out as in the application (large blocks mapped and unmapped
// one by one); the analyses with an argument run `reused:1` in memory kept from one analysis to
// the next, as the calibrator's do, and `reused:0` in memory of their own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "calibration/signal/AutoEQ.h"
#include "calibration/signal/ClockCorrection.h"
#include "calibration/signal/MeasureDSP.h"
#include "calibration/signal/SubAlign.h"
#include "platform/memory/LargeBlocks.h"

namespace dsp = ambio::MeasureDSP;

namespace {

// Before main() and its threads, as the application sets it first thing.
const bool kLargeBlocksAsInTheApplication = (ambio::platform::returnLargeBlocksWhenFreed(), true);

// A 3 s sweep as the microphone hears it: 10 ms late, a little room coloration, one second of
// tail, as the capture hands it over.
std::vector<float> sweepCapture(const dsp::Sweep& sweep) {
  std::vector<float> recording(sweep.samples.size() + 48000, 0.0f);
  for (std::size_t i = 0; i < sweep.samples.size(); ++i) {
    recording[i + 480] += 0.3f * sweep.samples[i];
    if (i + 1900 < recording.size()) recording[i + 1900] += 0.1f * sweep.samples[i];
  }
  for (std::size_t i = 0; i < recording.size(); ++i) recording[i] += 1e-4f * float(std::sin(double(i * i % 7919)));
  return recording;
}

}  // namespace

static void BM_SweepAnalysis(benchmark::State& state) {
  const dsp::Sweep sweep(10, 22000, 3.0, 1.0f);
  const auto recording = sweepCapture(sweep);
  const bool reused = state.range(0) != 0;
  // Kept over every run of the benchmark, as a calibration keeps it over its analyses.
  static dsp::Scratch kept;
  for (auto _ : state) {
    dsp::Scratch own;
    dsp::Scratch& scratch = reused ? kept : own;
    const auto ir = dsp::impulseResponse(recording, sweep, scratch);
    const auto arrival = dsp::arrival(ir, 0, std::ptrdiff_t(ir.size()) / 2, false);
    const auto polarity = dsp::polarity(ir, arrival ? arrival->index : 0);
    const auto response = dsp::response(ir, arrival ? arrival->index : 0, 0.5, scratch);
    benchmark::DoNotOptimize(polarity);
    benchmark::DoNotOptimize(response.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(recording.size()) / dsp::kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SweepAnalysis)->ArgName("reused")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A microphone 100 ppm fast, its window starting a fraction of a sample off the output's: the
// band-limited resampling of one 3 s sweep's recording (4 s, 192000 samples).
static void BM_ClockCorrection(benchmark::State& state) {
  const dsp::Sweep sweep(10, 22000, 3.0, 1.0f);
  const auto recording = sweepCapture(sweep);
  const double ratio = 1 + 100e-6;
  std::vector<float> window(recording);
  window.resize(std::size_t(double(recording.size()) * ratio) + 128, 0.0f);
  const bool reused = state.range(0) != 0;
  static dsp::Scratch kept;
  for (auto _ : state) {
    dsp::Scratch own;
    const auto aligned =
        ambio::ClockCorrection::toOutputClock(window, 64.37, ratio, std::int64_t(recording.size()), reused ? kept : own);
    benchmark::DoNotOptimize(aligned.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(recording.size()) / dsp::kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ClockCorrection)->ArgName("reused")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A room-like response with more features than ten bands can fix, so the fit uses all ten.
static void BM_AutoEQFit(benchmark::State& state) {
  const auto& grid = dsp::grid();
  std::vector<double> measured(grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const double octave = std::log2(grid[i] / 20.0);
    measured[i] = 75 + 5 * std::sin(3.1 * octave) + 3 * std::sin(7.3 * octave + 1) + 1.5 * std::sin(13.7 * octave);
  }
  ambio::AutoEQ::Options options;
  options.maxBands = 10;
  std::size_t bands = 0;
  for (auto _ : state) {
    const auto fit = ambio::AutoEQ::fit(measured, options);
    bands = fit.bands.size();
    benchmark::DoNotOptimize(fit.corrected.data());
  }
  state.counters["bands"] = double(bands);
}
BENCHMARK(BM_AutoEQFit)->Unit(benchmark::kMillisecond);

// A subwoofer and three main speakers, one after another, as the alignment workflow records them.
static void BM_SubAlign(benchmark::State& state) {
  const dsp::Sweep sweep(10, 22000, 3.0, 1.0f);
  const std::ptrdiff_t gap = std::ssize(sweep.samples) + 57600;
  std::vector<float> recording(std::size_t(4 * gap + 48000), 0.0f);
  const double delaysMs[] = {12.0, 6.0, 6.5, 7.0};
  for (std::size_t s = 0; s < 4; ++s) {
    const auto start = std::size_t(s) * std::size_t(gap) + std::size_t(delaysMs[s] * 48);
    for (std::size_t i = 0; i < sweep.samples.size(); ++i) recording[start + i] += 0.5f * sweep.samples[i];
  }
  for (std::size_t i = 0; i < recording.size(); ++i) recording[i] += 1e-4f * float(std::sin(double(i * i % 7919)));
  std::vector<ambio::SubAlign::Source> sources(4);
  sources[0].isSub = true;
  const bool reused = state.range(0) != 0;
  static dsp::Scratch kept;
  for (auto _ : state) {
    dsp::Scratch own;
    const auto result = ambio::SubAlign::analyze(recording, gap, sources, 40, reused ? kept : own);
    benchmark::DoNotOptimize(result.after);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(recording.size()) / dsp::kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SubAlign)->ArgName("reused")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
