#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audio/render/RenderDSP.h"

using namespace ambio;

TEST(PinkNoise, FirstSamplesFollowFromTheSeed) {
  // Worked out independently in 32-bit floats from seed 22222 and the filter's constants.
  const float expected[] = {-0.0549883954f, -0.0694785863f, 0.103575058f, 0.142033815f};
  RenderDSP::PinkNoise noise;
  for (float e : expected) EXPECT_NEAR(noise.next(), e, 1e-7f);
}

TEST(PinkNoise, StaysBoundedAndFallsWithFrequency) {
  RenderDSP::PinkNoise noise;
  const int n = 1 << 16;
  std::vector<float> x(n);
  float peak = 0;
  for (auto& v : x) {
    v = noise.next();
    peak = std::max(peak, std::abs(v));
  }
  EXPECT_LT(peak, 1.0f);
  // Pink: power halves per octave. Compare 1 kHz-wide bands around 500 Hz and 8 kHz through
  // a plain DFT at a few bins: about 12 dB apart for 4 octaves.
  auto bandPower = [&](double f0) {
    double sum = 0;
    for (int b = -8; b <= 8; ++b) {
      const double w = 2 * M_PI * (f0 + b * 10.0) / 48000.0;
      double re = 0, im = 0;
      for (int i = 0; i < n; ++i) {
        re += x[i] * std::cos(w * i);
        im += x[i] * std::sin(w * i);
      }
      sum += re * re + im * im;
    }
    return sum;
  };
  const double dropDb = 10 * std::log10(bandPower(500) / bandPower(8000));
  EXPECT_NEAR(dropDb, 12.0, 3.0);
}

TEST(RenderDSP, SilenceReadsMinus200AndPeaksReadInDb) {
  EXPECT_EQ(RenderDSP::peakDb(0.0f), -200.0);
  EXPECT_NEAR(RenderDSP::peakDb(1.0f), 0.0, 1e-12);
  EXPECT_NEAR(RenderDSP::peakDb(0.1f), -20.0, 1e-5);
}

TEST(RenderDSP, ApproachIsAOnePoleStep) {
  float env = 0;
  for (int i = 0; i < 480; ++i) env = RenderDSP::approach(env, 1.0f, RenderDSP::kTestEnvelopeStep);
  // 480 samples at 0.002 per sample: 1 − (0.998)^480 ≈ 0.6173
  EXPECT_NEAR(env, 1 - std::pow(0.998, 480), 1e-4);
}

TEST(RenderDSP, ScaleTrackingPeakScalesEverySampleAndSilencesWhatIsNotFinite) {
  // Lengths around the eight-sample blocks, so both the block loop and the tail are walked.
  for (int frames : {0, 1, 7, 8, 9, 16, 23}) {
    SCOPED_TRACE(frames);
    std::vector<float> samples(frames), gains(frames);
    for (int i = 0; i < frames; ++i) {
      samples[i] = (i % 3 == 1 ? -0.1f : 0.05f) * float(i + 1);
      gains[i] = 0.5f + 0.01f * float(i);
    }
    // A NaN, an infinity, and a finite sample whose product overflows.
    if (frames > 2) samples[frames / 2] = std::nanf("");
    if (frames > 0) samples[frames - 1] = -std::numeric_limits<float>::infinity();
    if (frames > 3) samples[1] = 1e30f, gains[1] = 1e10f;
    std::vector<float> expected = samples;
    float expectedPeak = 0.01f;
    for (int i = 0; i < frames; ++i) {
      expected[i] *= gains[i];
      if (!std::isfinite(expected[i])) expected[i] = 0.0f;
      expectedPeak = std::max(expectedPeak, std::abs(expected[i]));
    }
    const float peak = RenderDSP::scaleTrackingPeak(samples.data(), gains.data(), frames, 0.01f);
    EXPECT_EQ(peak, expectedPeak);
    for (int i = 0; i < frames; ++i) EXPECT_EQ(samples[i], expected[i]) << i;
  }
}
