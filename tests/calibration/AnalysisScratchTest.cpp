// The calibrator's analyses share reusable memory: each gives exactly what it gives in memory of
// its own, analyses at once never share a set, and the memory goes with its owner.
#include "calibration/AnalysisScratch.h"

#include <gtest/gtest.h>

#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "calibration/signal/ClockCorrection.h"
#include "calibration/signal/SubAlign.h"
#include "calibration/signal/SweepCapture.h"
#include "support/AllocatedBytes.h"

namespace ambio {
namespace {

constexpr std::ptrdiff_t kSubAlignGap = 144000 + 57600;

// `sweep` at each (sample, gain), in a recording of `length` samples with a little noise.
std::vector<float> recordingOf(const MeasureDSP::Sweep& sweep, std::size_t length,
                               std::initializer_list<std::pair<std::size_t, float>> arrivals) {
  std::vector<float> r(length);
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(0.0f, 1e-4f);
  for (float& v : r) v = noise(rng);
  for (const auto& [at, gain] : arrivals)
    for (std::size_t i = 0; i < sweep.samples.size() && at + i < length; ++i) r[at + i] += gain * sweep.samples[i];
  return r;
}

SweepAnalysis::Inputs sweepMeasurement(double seconds, bool withReference) {
  SweepAnalysis::Inputs in;
  in.sweep = MeasureDSP::Sweep(10, 22000, seconds, 1.0f);
  const auto length = in.sweep.samples.size();
  in.withReference = withReference;
  in.referenceOffset = static_cast<std::int64_t>(length) + SweepAnalysis::kReferenceGap;
  const auto speakerAt = withReference ? std::size_t(in.referenceOffset) + 700 : 700;
  in.recording = recordingOf(in.sweep, speakerAt + length + 48000, {{300, 0.4f}, {speakerAt, -0.3f}});
  in.levelDb = -20;
  return in;
}

void expectSameAlignment(const SubAlign::Result& got, const SubAlign::Result& want) {
  EXPECT_EQ(got.delayMs, want.delayMs);
  EXPECT_EQ(got.inverted, want.inverted);
  EXPECT_EQ(got.before, want.before);
  EXPECT_EQ(got.after, want.after);
  EXPECT_EQ(got.mains, want.mains);
  EXPECT_EQ(got.sub, want.sub);
  EXPECT_EQ(got.sumAfter, want.sumAfter);
}

}  // namespace

// As a calibration runs them, longer and shorter analyses one after another in one scratch:
// nothing one leaves behind changes the next one's result.
TEST(AnalysisScratch, AnalysesOneAfterAnotherGiveWhatFreshMemoryGives) {
  MeasureDSP::Scratch scratch;
  const auto longSweep = sweepMeasurement(3.0, true);
  const auto shortSweep = sweepMeasurement(1.5, false);
  const MeasureDSP::Sweep calibrationSweep(10, 22000, 3.0, 1.0f);
  const auto subAndMain =
      recordingOf(calibrationSweep, 2 * kSubAlignGap + 48000, {{240, 0.5f}, {std::size_t(kSubAlignGap) + 400, 0.5f}});
  std::vector<SubAlign::Source> sources(2);
  sources[0].isSub = true;

  const auto longCapture = SweepAnalysis::analyze(longSweep);
  EXPECT_EQ(SweepAnalysis::analyze(longSweep, scratch), longCapture);
  const auto alignment = SubAlign::analyze(subAndMain, kSubAlignGap, sources, 40);
  expectSameAlignment(SubAlign::analyze(subAndMain, kSubAlignGap, sources, 40, scratch), alignment);
  EXPECT_EQ(SweepAnalysis::analyze(shortSweep, scratch), SweepAnalysis::analyze(shortSweep));
  EXPECT_EQ(ClockCorrection::toOutputClock(shortSweep.recording, 64.37, 1 + 100e-6, 96000, scratch),
            ClockCorrection::toOutputClock(shortSweep.recording, 64.37, 1 + 100e-6, 96000));
  EXPECT_EQ(SweepAnalysis::analyze(longSweep, scratch), longCapture);
  expectSameAlignment(SubAlign::analyze(subAndMain, kSubAlignGap, sources, 40, scratch), alignment);
}

// Two analyses at once each get a set; the sets stay for the analyses after them.
TEST(AnalysisScratch, AnalysesAtOnceGetSetsOfTheirOwnAndLaterOnesReuseThem) {
  AnalysisScratch pool;
  std::latch bothInside(2);
  const MeasureDSP::Scratch* sets[2] = {};
  std::vector<std::thread> analyses;
  for (int i = 0; i < 2; ++i)
    analyses.emplace_back([&, i] {
      pool.use([&](MeasureDSP::Scratch& set) {
        sets[i] = &set;
        bothInside.arrive_and_wait();
      });
    });
  for (auto& a : analyses) a.join();
  EXPECT_NE(sets[0], sets[1]);
  EXPECT_EQ(pool.idleSets(), 2u);

  const MeasureDSP::Scratch* later = pool.use([](MeasureDSP::Scratch& set) { return &set; });
  EXPECT_TRUE(later == sets[0] || later == sets[1]);
  EXPECT_EQ(pool.idleSets(), 2u);
}

// The memory an analysis grew stays with its owner, on whatever thread the analysis ran, and
// goes with the owner: with the calibrator, or with the last analysis it started.
TEST(AnalysisScratch, ItsMemoryStaysWithItsOwnerAndGoesWithIt) {
  const auto measurement = sweepMeasurement(3.0, true);  // a transform of 2^20 points
  (void)SweepAnalysis::analyze(measurement);             // the plans are the process's: made first
  const std::size_t before = test::allocatedBytes();
  auto pool = std::make_shared<AnalysisScratch>();
  std::thread([job = pool, &measurement] {
    job->use([&](MeasureDSP::Scratch& set) { return SweepAnalysis::analyze(measurement, set); });
  }).join();
  EXPECT_GT(test::allocatedBytes(), before + (std::size_t{8} << 20)) << "kept for the next analysis";
  pool.reset();
  EXPECT_LT(test::allocatedBytes(), before + (std::size_t{1} << 20)) << "gone with its owner";
}

}  // namespace ambio
