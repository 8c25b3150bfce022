// A recording made on a microphone clock ±100 ppm off the output's is taken back onto the
// output's clock: tones across the audible band keep their level and phase, and a pulse keeps its
// arrival, whatever fraction of a sample the recording starts at.
#include "calibration/signal/ClockCorrection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace ambio;

namespace {

constexpr double kRate = 48000;

// What a microphone records at its sample n when output sample k lies at offset + k·ratio.
std::vector<float> recordedTone(double hz, double offset, double ratio, std::size_t length) {
  std::vector<float> x(length);
  for (std::size_t n = 0; n < length; ++n)
    x[n] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz / kRate * (static_cast<double>(n) - offset) / ratio));
  return x;
}

struct Clocks {
  double ratio, offset;
};
const Clocks kClocks[] = {{1 + 100e-6, 64.0}, {1 + 100e-6, 64.5}, {1 - 100e-6, 64.37}, {1 - 100e-6, 63.81}};

TEST(ClockCorrection, TonesKeepTheirLevelAndPhaseAcrossTheAudibleBand) {
  constexpr std::int64_t kCount = 96000;
  for (const auto& c : kClocks) {
    for (const double hz : {20.0, 100.0, 1000.0, 5000.0, 10000.0, 14000.0, 16000.0, 18000.0}) {
      SCOPED_TRACE(testing::Message() << hz << " Hz, ratio " << c.ratio << ", offset " << c.offset);
      const auto x = recordedTone(hz, c.offset, c.ratio, static_cast<std::size_t>(kCount * c.ratio + 128));
      const auto y = ClockCorrection::toOutputClock(x, c.offset, c.ratio, kCount);
      ASSERT_EQ(y.size(), static_cast<std::size_t>(kCount));
      // Away from the window's edges, where the recording starts and stops abruptly.
      double worst = 0;
      for (std::int64_t k = 4800; k < kCount - 4800; ++k) {
        const double want = 0.5 * std::sin(2 * std::numbers::pi * hz / kRate * static_cast<double>(k));
        worst = std::max(worst, std::abs(y[static_cast<std::size_t>(k)] - want));
      }
      // 0.1 dB of 0.5 is 0.0058; a four-point interpolator misses by 0.16 at 18 kHz.
      EXPECT_LT(worst, 0.001);
    }
  }
}

TEST(ClockCorrection, ALongRecordingIsResampledToItsLastSample) {
  // As long as a subwoofer alignment's recording, with room to spare after the last sample read.
  constexpr std::int64_t kCount = 900000;
  for (const auto& c : kClocks) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", offset " << c.offset);
    const auto x = recordedTone(1000, c.offset, c.ratio, static_cast<std::size_t>(kCount * c.ratio + 8192));
    const auto y = ClockCorrection::toOutputClock(x, c.offset, c.ratio, kCount);
    ASSERT_EQ(y.size(), static_cast<std::size_t>(kCount));
    double worst = 0;
    for (std::int64_t k = kCount - 4800; k < kCount; ++k) {
      const double want = 0.5 * std::sin(2 * std::numbers::pi * 1000 / kRate * static_cast<double>(k));
      worst = std::max(worst, std::abs(y[static_cast<std::size_t>(k)] - want));
    }
    EXPECT_LT(worst, 0.001);
  }
}

TEST(ClockCorrection, APulseArrivesWhereTheOutputPlayedIt) {
  constexpr std::int64_t kCount = 200000;
  for (const auto& c : kClocks) {
    for (const double at : {1000.0, 100000.25, 190000.5}) {
      SCOPED_TRACE(testing::Message() << "pulse at " << at << ", ratio " << c.ratio << ", offset " << c.offset);
      // A band-limited pulse (Hann-windowed sinc, cut at 20 kHz) on the microphone's clock.
      const double centre = c.offset + at * c.ratio;
      std::vector<float> x(static_cast<std::size_t>(kCount * c.ratio + 128), 0.0f);
      for (auto n = static_cast<std::int64_t>(centre) - 200; n <= static_cast<std::int64_t>(centre) + 200; ++n) {
        const double t = static_cast<double>(n) - centre, a = 2 * 20000 / kRate * t;
        const double sinc = a == 0 ? 1 : std::sin(std::numbers::pi * a) / (std::numbers::pi * a);
        x[static_cast<std::size_t>(n)] = static_cast<float>(sinc * (0.5 + 0.5 * std::cos(std::numbers::pi * t / 200)));
      }
      const auto y = ClockCorrection::toOutputClock(x, c.offset, c.ratio, kCount);
      std::size_t peak = 0;
      for (std::size_t k = 0; k < y.size(); ++k)
        if (std::abs(y[k]) > std::abs(y[peak])) peak = k;
      EXPECT_NEAR(static_cast<double>(peak), at, 0.5);
      double num = 0, den = 0;
      for (std::size_t k = peak - 100; k <= peak + 100; ++k) {
        num += static_cast<double>(k) * y[k] * y[k];
        den += static_cast<double>(y[k]) * y[k];
      }
      EXPECT_NEAR(num / den, at, 0.02) << "energy centre";
    }
  }
}

TEST(ClockCorrection, OutsideTheWindowAndAbsurdClocksReadSilence) {
  const std::vector<float> ones(1000, 1.0f);
  const auto late = ClockCorrection::toOutputClock(ones, 5000, 1.0001, 100);
  EXPECT_EQ(late, std::vector<float>(100, 0.0f));
  for (const double ratio : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(ClockCorrection::toOutputClock(ones, 0, ratio, 10), std::vector<float>(10, 0.0f)) << ratio;
  EXPECT_TRUE(ClockCorrection::toOutputClock(ones, 0, 1.0001, 0).empty());
  // Starting before the window: the first samples are the silence before it.
  const auto early = ClockCorrection::toOutputClock(ones, -300.5, 1.0001, 1000);
  EXPECT_NEAR(early[100], 0.0f, 1e-3);
  EXPECT_NEAR(early[600], 1.0f, 1e-3);
}

}  // namespace
