#include "calibration/signal/MeasureDSP.h"
#include "support/AllocatedBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace dsp = ambio::MeasureDSP;
using ambio::HzRange;

namespace {

constexpr double kPi = std::numbers::pi;

const dsp::Sweep& calibrationSweep() {
  static const dsp::Sweep sweep(10, 22000, 3.0, 1.0f);
  return sweep;
}

// What the microphone would hear from an ideal speaker: the sweep after a pure delay and gain.
std::vector<float> delayedRecording(std::size_t delay, float gain, std::size_t tail = 48000) {
  const auto& s = calibrationSweep().samples;
  std::vector<float> r(delay + s.size() + tail, 0.0f);
  for (std::size_t i = 0; i < s.size(); ++i) r[delay + i] = gain * s[i];
  return r;
}

// A band-limited impulse (a windowed sinc at 0.4 of the sample rate) of the given sign.
std::vector<float> bandLimitedImpulse(std::size_t length, std::size_t at, float amplitude) {
  std::vector<float> ir(length, 0.0f);
  for (int j = -64; j <= 64; ++j) {
    const double x = 0.8 * j;
    const double sinc = j == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    const double hann = 0.5 + 0.5 * std::cos(kPi * j / 65.0);
    ir[at + j] = float(amplitude * 0.8 * sinc * hann);
  }
  return ir;
}

}  // namespace

TEST(MeasureGrid, Has499PointsFrom15HzAt48PerOctave) {
  const auto& g = dsp::grid();
  ASSERT_EQ(g.size(), 499u);
  EXPECT_EQ(g[0], 15.0);
  EXPECT_NEAR(g[48], 30.0, 1e-12);
  EXPECT_NEAR(g[96], 60.0, 1e-11);
  EXPECT_NEAR(g.back(), 19919.46, 0.01);
  for (std::size_t k = 0; k < g.size(); ++k) {
    EXPECT_NEAR(g[k], 15.0 * std::pow(2.0, k / 48.0), 1e-9 * g[k]);
    EXPECT_LT(g[k], 20000.0);
  }
}

TEST(MeasureSweep, ThreeSecondsFrom10HzTo22kHz) {
  const auto& sweep = calibrationSweep();
  ASSERT_EQ(sweep.samples.size(), 144000u);
  EXPECT_EQ(sweep.samples.front(), 0.0f);
  EXPECT_EQ(sweep.samples.back(), 0.0f);
  // Past the fade-in the sweep runs at full amplitude: the 50 ms after it reach ±1.
  float peak = 0.0f;
  for (std::size_t i = 2400; i < 4800; ++i) peak = std::max(peak, std::abs(sweep.samples[i]));
  EXPECT_GT(peak, 0.999f);
  // The fade-in really fades: the first millisecond stays far below full scale.
  for (std::size_t i = 0; i < 48; ++i) EXPECT_LT(std::abs(sweep.samples[i]), 0.01f);
}

TEST(MeasureSweep, InstantaneousFrequencyRisesExponentially) {
  // Count zero crossings in 20 ms windows and compare with f1 · (f2/f1)^(t/T).
  const auto& s = calibrationSweep().samples;
  for (double t : {0.5, 1.0, 1.5, 2.0, 2.5}) {
    const auto from = std::size_t(t * 48000) - 480;
    int crossings = 0;
    for (std::size_t i = from; i < from + 960; ++i) crossings += (s[i] < 0) != (s[i + 1] < 0);
    const double expected = 10.0 * std::pow(2200.0, t / 3.0);
    EXPECT_NEAR(crossings / 2.0 / 0.02, expected, 0.05 * expected + 50) << "t=" << t;
  }
}

TEST(MeasureSweep, InvalidDurationsAndBandsGiveNoSamples) {
  struct Case {
    const char* name;
    double f1, f2, seconds;
  } cases[] = {
      {"negative duration", 10, 22000, -1},
      {"NaN duration", 10, 22000, std::nan("")},
      {"infinite duration", 10, 22000, INFINITY},
      {"zero start frequency", 0, 22000, 1},
      {"falling band", 1000, 100, 1},
      {"NaN frequency", std::nan(""), 22000, 1},
  };
  for (const auto& c : cases) {
    const dsp::Sweep sweep(c.f1, c.f2, c.seconds, 1.0f);
    EXPECT_TRUE(sweep.samples.empty()) << c.name;
  }
  EXPECT_TRUE(dsp::Sweep(10, 22000, 0.0, 1.0f).samples.empty());
}

TEST(MeasureImpulseResponse, RecoversDelayGainAndPolarity) {
  struct Case {
    std::size_t delay;
    float gain;
    bool inverted;
  } cases[] = {{480, 1.0f, false}, {1234, 0.5f, false}, {7000, -0.25f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "delay " << c.delay << " gain " << c.gain);
    const auto ir = dsp::impulseResponse(delayedRecording(c.delay, c.gain), calibrationSweep());
    std::size_t largest = 0;
    for (std::size_t i = 0; i < ir.size(); ++i)
      if (std::abs(ir[i]) > std::abs(ir[largest])) largest = i;
    EXPECT_EQ(largest, c.delay);
    // The deconvolution passes 20 Hz - 20.24 kHz fully and tapers the edges: the band-limited
    // impulse peaks at the band's share of the 24 kHz Nyquist range, (5 + 20220 + 880) / 24000.
    EXPECT_NEAR(ir[largest], c.gain * 21105.0 / 24000.0, 0.005 * std::abs(c.gain));

    const auto a = dsp::arrival(ir, 0, std::ptrdiff_t(ir.size()), false);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->index, std::ptrdiff_t(c.delay));
    EXPECT_GT(a->snrDb, 60.0);
    EXPECT_EQ(dsp::polarity(ir, a->index), std::optional<bool>(c.inverted));

    // A pure delay and gain reads flat at the gain. Below 500 Hz the 1 ms lead of the window
    // cuts part of the pre-ringing of the 10-20 Hz fade-in, worth about 0.12 dB at most; above
    // 16 kHz the 1/3-octave smoothing reaches into the top taper.
    const auto r = dsp::response(ir, a->index, 0.5);
    const double gainDb = 20 * std::log10(std::abs(c.gain));
    for (std::size_t k = 0; k < r.size(); ++k) {
      const double f = dsp::grid()[k];
      if (f < 25.0 || f > 16000.0) continue;
      ASSERT_NEAR(r[k], gainDb, f >= 500.0 ? 0.1 : 0.15) << f << " Hz";
    }
  }
}

TEST(MeasureImpulseResponse, ShapedResponseMatchesAnalyticFilter) {
  // A broad +6 dB peaking section at 1 kHz (Q 0.7), filtered in the time domain.
  const double w0 = 2 * kPi * 1000 / 48000, alpha = std::sin(w0) / (2 * 0.7), a = std::pow(10, 6.0 / 40);
  const double b0 = 1 + alpha * a, b1 = -2 * std::cos(w0), b2 = 1 - alpha * a;
  const double a0 = 1 + alpha / a, a1 = -2 * std::cos(w0), a2 = 1 - alpha / a;
  auto recording = delayedRecording(1000, 0.5f);
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (auto& v : recording) {
    const double y = (b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1, x1 = v, y2 = y1, y1 = y;
    v = float(y);
  }
  const auto ir = dsp::impulseResponse(recording, calibrationSweep());
  const auto r = dsp::response(ir, 1000, 0.5);
  for (std::size_t k = 0; k < r.size(); ++k) {
    const double f = dsp::grid()[k];
    if (f < 25.0 || f > 16000.0) continue;
    const double w = 2 * kPi * f / 48000;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
    const double mag = std::abs((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2));
    ASSERT_NEAR(r[k], 20 * std::log10(0.5 * mag), 0.15) << f << " Hz";
  }
}

TEST(MeasureImpulseResponse, SilentSweepOrInvalidBandGivesZeros) {
  const auto recording = delayedRecording(100, 1.0f, 1000);
  dsp::Sweep silent(10, 22000, 1.0, 0.0f);
  dsp::Sweep invalid = calibrationSweep();
  invalid.f1 = 0;
  dsp::Sweep falling = calibrationSweep();
  falling.f2 = 5;
  for (const auto* sweep : {&silent, &invalid, &falling}) {
    const auto ir = dsp::impulseResponse(recording, *sweep);
    ASSERT_FALSE(ir.empty());
    for (float v : ir) ASSERT_EQ(v, 0.0f);
    EXPECT_FALSE(dsp::arrival(ir, 0, std::ptrdiff_t(ir.size()), false).has_value());
  }
}

TEST(MeasureArrival, NoArrivalInSilenceOrShortRanges) {
  const std::vector<float> zeros(20000, 0.0f);
  EXPECT_FALSE(dsp::arrival(zeros, 0, 20000, false));
  EXPECT_FALSE(dsp::arrival(zeros, 0, 20000, true));
  EXPECT_FALSE(dsp::polarity(zeros, 1000));

  const auto ir = bandLimitedImpulse(20000, 5000, 1.0f);
  EXPECT_FALSE(dsp::arrival(ir, 4950, 5050, false)) << "100 samples are too few";
  EXPECT_TRUE(dsp::arrival(ir, 4950, 5051, false));
  EXPECT_FALSE(dsp::arrival(ir, 19950, 30000, false)) << "range reaching past the end is cut";
  EXPECT_FALSE(dsp::arrival(ir, 30000, 40000, true));
  EXPECT_FALSE(dsp::arrival(ir, 6000, 1000, false));
  EXPECT_TRUE(dsp::arrival(ir, -500, 20000, false));
}

TEST(MeasureArrival, BroadbandFindsFirstStrongPeakNotTheLargestReflection) {
  // Direct sound at 3000, a stronger reflection 5 ms later.
  auto ir = bandLimitedImpulse(40000, 3000, 0.6f);
  const auto reflection = bandLimitedImpulse(40000, 3240, 1.0f);
  for (std::size_t i = 0; i < ir.size(); ++i) ir[i] += reflection[i];
  const auto a = dsp::arrival(ir, 0, 40000, false);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->index, 3000);
  EXPECT_FLOAT_EQ(a->peak, ir[3000]);
  EXPECT_EQ(a->snrDb, 99.0) << "no noise stretch before the end";
}

TEST(MeasureArrival, LowFrequencyModeFindsTheEnergyOnset) {
  // A decaying 50 Hz tone starting at 10000, as a subwoofer's response would look.
  std::vector<float> ir(60000, 0.0f);
  for (std::size_t i = 0; i < 9600; ++i)
    ir[10000 + i] = float(std::sin(2 * kPi * 50 * i / 48000.0) * std::exp(-double(i) / 2400.0));
  const auto a = dsp::arrival(ir, 0, 24000, true);
  ASSERT_TRUE(a);
  EXPECT_GE(a->index, 10000 - 144);
  EXPECT_LE(a->index, 10000 + 144) << "within 3 ms of the onset";
  // The peak is the signed extreme from 1 ms before to 5 ms after the arrival.
  EXPECT_GT(a->peak, 0.7f);
}

TEST(MeasureArrival, SignalToNoiseComparesThePeakWithTheLaterNoise) {
  auto ir = bandLimitedImpulse(60000, 1000, 1.0f);
  const float peak = ir[1000];
  for (std::size_t i = 1000 + 28800; i < ir.size(); ++i) ir[i] = (i % 2 ? 1e-3f : -1e-3f);
  const auto a = dsp::arrival(ir, 0, 24000, false);
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->snrDb, 20 * std::log10(peak / 1e-3), 1e-3);

  // A peak buried far below the noise reads the floor, never -inf.
  std::vector<float> buried(60000, 0.0f);
  buried[200] = 1e-30f;
  for (std::size_t i = 200 + 28800; i < buried.size(); ++i) buried[i] = 1e3f;
  const auto b = dsp::arrival(buried, 0, 24000, false);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->snrDb, -120.0);
}

TEST(MeasurePolarity, DecidesByTheDominantHalfWave) {
  const auto positive = bandLimitedImpulse(20000, 5000, 1.0f);
  const auto negative = bandLimitedImpulse(20000, 5000, -1.0f);
  EXPECT_EQ(dsp::polarity(positive, 5000), std::optional<bool>(false));
  EXPECT_EQ(dsp::polarity(negative, 5000), std::optional<bool>(true));
  EXPECT_FALSE(dsp::polarity(bandLimitedImpulse(20000, 95, 1.0f), 95)) << "too close to the start";
  EXPECT_FALSE(dsp::polarity(positive, 16001)) << "too close to the end";

  // A symmetric doublet has no dominant half-wave.
  auto doublet = bandLimitedImpulse(20000, 5000, 1.0f);
  const auto later = bandLimitedImpulse(20000, 5048, -1.0f);
  for (std::size_t i = 0; i < doublet.size(); ++i) doublet[i] += later[i];
  EXPECT_FALSE(dsp::polarity(doublet, 5000));
}

TEST(MeasureResponse, UnitImpulseReadsZeroDbEverywhere) {
  std::vector<float> ir(30000, 0.0f);
  ir[100] = 1.0f;
  const auto r = dsp::response(ir, 100, 0.5);
  ASSERT_EQ(r.size(), dsp::grid().size());
  for (double v : r) ASSERT_NEAR(v, 0.0, 0.01);
}

TEST(MeasureResponse, TooFewSamplesReadTheFloor) {
  std::vector<float> ir(2000, 0.0f);
  ir[1047] = 1.0f;
  struct Case {
    const char* name;
    std::ptrdiff_t start;
    double seconds;
  } cases[] = {{"1000 samples left", 1048, 0.5},
               {"window of 1000", 100, 1000 / 48000.0},
               {"start past the end", 5000, 0.5},
               {"negative length", 100, -1},
               {"NaN length", 100, std::nan("")}};
  for (const auto& c : cases) {
    const auto r = dsp::response(ir, c.start, c.seconds);
    ASSERT_EQ(r.size(), 499u) << c.name;
    for (double v : r) ASSERT_EQ(v, -120.0) << c.name;
  }
  EXPECT_GT(dsp::response(ir, 1047, 0.5)[300], -1.0) << "1001 samples are enough";
}

TEST(MeasureSmooth, ConstantPowerStaysConstantAndEmptyInputIsSafe) {
  const std::vector<double> flat(16384, 0.01);
  for (double v : dsp::smooth(flat, 48000.0 / 32768)) ASSERT_NEAR(v, -20.0, 1e-9);
  // A spectrum too short for the top of the grid holds its last value there.
  const std::vector<double> shortFlat(100, 0.01);
  for (double v : dsp::smooth(shortFlat, 1.0)) ASSERT_NEAR(v, -20.0, 1e-9);
  const auto empty = dsp::smooth({}, 1.0);
  ASSERT_EQ(empty.size(), 499u);
  for (double v : empty) EXPECT_EQ(v, -200.0);
}

TEST(MeasureSmooth, AveragesPowerOverTheBand) {
  // Alternate bins 1 and 0: a band mean of power is ≈ 0.5 (-3 dB), not the mean of dB values.
  std::vector<double> comb(16384);
  for (std::size_t k = 0; k < comb.size(); ++k) comb[k] = k % 2 ? 1.0 : 0.0;
  const auto r = dsp::smooth(comb, 48000.0 / 32768);
  for (std::size_t k = 0; k < r.size(); ++k)
    if (dsp::grid()[k] > 1000) { ASSERT_NEAR(r[k], -3.0103, 0.1) << dsp::grid()[k]; }
}

TEST(MeasureAverage, CombinesInPower) {
  const std::vector<double> a{0.0, -10.0, 3.0};
  const std::vector<double> b{-10.0, -10.0, 3.0};
  EXPECT_TRUE(dsp::average({}).empty());
  EXPECT_EQ(dsp::average({a}), a);
  const auto same = dsp::average({a, a});
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(same[i], a[i], 1e-12);
  const auto mixed = dsp::average({a, b});
  EXPECT_NEAR(mixed[0], 10 * std::log10(0.55), 1e-12);
  // A shorter curve has no say beyond its end and is never read past it.
  const auto ragged = dsp::average({a, {0.0}});
  ASSERT_EQ(ragged.size(), 3u);
  EXPECT_NEAR(ragged[2], 3.0, 1e-12);
}

TEST(MeasureBandLevel, PowerAverageOfGridPointsInTheBand) {
  std::vector<double> r(499, -120.0);
  r[48] = 0.0;   // 30 Hz
  r[96] = 10.0;  // 60 Hz
  EXPECT_NEAR(dsp::bandLevel(r, {dsp::grid()[48], dsp::grid()[48]}), 0.0, 1e-12) << "both ends included";
  EXPECT_EQ(dsp::bandLevel(r, {30.1, 30.4}), -120.0) << "no grid point in the band";
  const double between = dsp::bandLevel(r, {29.9, 60.1});
  EXPECT_NEAR(between, 10 * std::log10((1 + 10 + 47e-12) / 49), 1e-9);
  EXPECT_EQ(dsp::bandLevel(std::vector<double>{}, {20, 20000}), -120.0);
  EXPECT_NEAR(dsp::bandLevel(std::vector<double>(10, 0.0), {0, 1e9}), 0.0, 1e-12);
}

TEST(MeasureBandPower, RelativeLevelsOfTonesInAndOutOfTheBand) {
  auto tone = [](double hz, float amplitude) {
    std::vector<float> x(48000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = amplitude * float(std::sin(2 * kPi * hz * i / 48000));
    return x;
  };
  const double loud = dsp::bandPowerDb(tone(1000, 0.5f), {900, 1100});
  const double quiet = dsp::bandPowerDb(tone(1000, 0.25f), {900, 1100});
  EXPECT_NEAR(loud - quiet, 6.0206, 0.01);
  EXPECT_LT(dsp::bandPowerDb(tone(1000, 0.5f), {2000, 4000}), loud - 60);
  EXPECT_EQ(dsp::bandPowerDb(std::vector<float>(64, 1.0f), {0, 24000}), -200.0);
  EXPECT_EQ(dsp::bandPowerDb(std::vector<float>(1000, 0.0f), {0, 24000}), -200.0);
  EXPECT_EQ(dsp::bandPowerDb({}, {0, 24000}), -200.0);
}

TEST(MeasurePinkNoise, OnePeriodOfRepeatableNormalisedNoise) {
  const auto a = dsp::pinkNoise(100000);
  const auto b = dsp::pinkNoise(100000);
  ASSERT_EQ(a.size(), 131072u);
  EXPECT_EQ(a, b);
  float peak = 0.0f;
  for (float v : a) peak = std::max(peak, std::abs(v));
  EXPECT_EQ(peak, 1.0f);
  // Pink: equal power per octave.
  const double low = dsp::bandPowerDb(a, {100, 200});
  const double high = dsp::bandPowerDb(a, {4000, 8000});
  EXPECT_NEAR(low, high, 1.0);
  EXPECT_LT(dsp::bandPowerDb(a, {5, 15}), low - 20) << "nothing below 20 Hz";
  EXPECT_EQ(dsp::pinkNoise(0).size(), 2u);
}

TEST(MeasureConcurrency, AnalysesOnSeveralThreadsAgreeWithOneThread) {
  // Background jobs analyse captures at the same time; each must get exactly its own answer.
  const dsp::Sweep sweep(100, 22000, 0.2, 1.0f);
  auto recordingAt = [&](std::size_t delay) {
    std::vector<float> r(delay + sweep.samples.size() + 4800, 0.0f);
    for (std::size_t i = 0; i < sweep.samples.size(); ++i) r[delay + i] = sweep.samples[i];
    return r;
  };
  const std::size_t delays[] = {100, 700, 1300, 2900};
  std::vector<std::vector<float>> expected;
  for (auto d : delays) expected.push_back(dsp::impulseResponse(recordingAt(d), sweep));
  std::vector<int> mismatches(std::size(delays), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < std::size(delays); ++t) {
    threads.emplace_back([&, t] {
      const auto recording = recordingAt(delays[t]);
      for (int round = 0; round < 10; ++round) {
        if (dsp::impulseResponse(recording, sweep) != expected[t]) ++mismatches[t];
        (void)dsp::pinkNoise(4096 << (round % 3));  // other sizes in between
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

// Analyses run on pool threads that live on after them. An analysis of a long recording (a
// transform of 2^20 points) must give all its scratch back when it returns, not keep it for
// the thread's life.
TEST(MeasureMemory, AnAnalysisKeepsNoScratchOnTheThreadItRanOn) {
  const std::vector<float> recording(600000, 0.0f);
  const dsp::Sweep sweep(20, 20000, 8.0, 0.5f);  // 384000 samples: 2^20 points in all
  // The transforms' plans are made once for the process: make them before counting.
  (void)dsp::response(dsp::impulseResponse(recording, sweep), 1000, 0.5);
  std::mutex mutex;
  std::condition_variable changed;
  bool analysed = false, finish = false;
  std::size_t before = 0, after = 0;
  std::thread pool([&] {
    before = ambio::test::allocatedBytes();
    {
      const auto ir = dsp::impulseResponse(recording, sweep);
      EXPECT_EQ(ir.size(), std::size_t{1} << 20);
      (void)dsp::response(ir, 1000, 0.5);
    }
    std::unique_lock lock(mutex);
    analysed = true;
    changed.notify_all();
    changed.wait(lock, [&] { return finish; });
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return analysed; });
    after = ambio::test::allocatedBytes();  // the thread still lives
    finish = true;
    changed.notify_all();
  }
  pool.join();
  // The transform's buffers alone were about 8 MB; a little slack for the grid and the allocator.
  EXPECT_LT(after, before + (std::size_t{1} << 20)) << "before " << before << ", after " << after;
}
