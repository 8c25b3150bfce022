#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "calibration/settings/CalibrationFailure.h"
#include "calibration/signal/LevelMatch.h"
#include "calibration/signal/SweepCapture.h"

namespace ambio {
namespace {

using SweepAnalysis::Inputs;

// A recording holding the sweep at `level` (linear, negative inverts) from each given sample on.
std::vector<float> recordingOf(const MeasureDSP::Sweep& sweep, std::size_t length,
                               std::initializer_list<std::pair<std::size_t, float>> arrivals) {
  std::vector<float> r(length, 0.0f);
  for (const auto& [at, level] : arrivals)
    for (std::size_t i = 0; i < sweep.samples.size() && at + i < length; ++i) r[at + i] += level * sweep.samples[i];
  return r;
}

class SweepAnalysisTest : public ::testing::Test {
 protected:
  const MeasureDSP::Sweep sweep{10, 22000, 1.0, 1};
  const std::int64_t length = static_cast<std::int64_t>(sweep.samples.size());
  const std::int64_t offset = length + SweepAnalysis::kReferenceGap;

  // A -20 dBFS sweep recorded after a timing reference, with 10 ms of latency: the reference's
  // sweep at `referenceLevel` from `referenceAt`, the speaker's at 0.1 from `speakerAt` samples after
  // its own start.
  Inputs afterReference(std::size_t referenceAt, float referenceLevel, std::size_t speakerAt) const {
    Inputs in;
    in.sweep = sweep;
    in.withReference = true;
    in.referenceOffset = offset;
    in.latencyMs = 10;
    in.levelDb = -20;
    in.recording = recordingOf(sweep, static_cast<std::size_t>(offset + length + 48000),
                               {{referenceAt, referenceLevel}, {static_cast<std::size_t>(offset) + speakerAt, 0.1f}});
    return in;
  }
};

TEST_F(SweepAnalysisTest, ArrivalIsRelativeToTheReferenceAndAbsoluteLessTheLatency) {
  const auto capture = SweepAnalysis::analyze(afterReference(240, 0.1f, 480));
  EXPECT_NEAR(capture.arrivalMs, 5.0, 1e-9);
  EXPECT_NEAR(capture.absoluteMs, 0.0, 1e-9);
  EXPECT_EQ(capture.inverted, std::optional<bool>(false));
  EXPECT_NEAR(capture.micPeakDb, 20 * std::log10(0.1), 0.5);
  EXPECT_GT(capture.snrDb, 40);
  ASSERT_EQ(capture.response.size(), MeasureDSP::grid().size());
  // A sweep recorded at -20 dB of a -20 dBFS sweep is a flat 0 dB response.
  const auto& grid = MeasureDSP::grid();
  for (std::size_t k = 0; k < grid.size(); ++k)
    if (grid[k] >= 100 && grid[k] <= 10000) {
      EXPECT_NEAR(capture.response[k], 0.0, 1.0) << grid[k];
    }
}

// A speaker is timed only by a reference that was heard: one whose part of the recording holds
// nothing, or only the room's noise, leaves the capture untimed with the speaker's own arrival,
// its response and SNR as they are. Reversed in polarity, the reference still times it.
TEST_F(SweepAnalysisTest, OnlyAHeardReferenceTimesTheSpeaker) {
  struct Case {
    const char* name;
    float referenceLevel;  // of the reference's sweep (negative: reversed)
    float noiseRms;        // of the room's noise in the whole recording
    bool timed;
  };
  const Case cases[] = {
      {"heard", 0.1f, 1e-4f, true},
      {"reversed in polarity", -0.1f, 1e-4f, true},
      {"silent in a quiet room", 0.0f, 1e-4f, false},
      {"silent in a silent room", 0.0f, 0.0f, false},
      {"60 dB below the speaker, under the noise", 1e-4f, 1e-3f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in = afterReference(240, c.referenceLevel, 960);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (float& x : in.recording) x += c.noiseRms * noise(random);
    const auto capture = SweepAnalysis::analyze(in);
    EXPECT_EQ(capture.timedByReference, c.timed);
    EXPECT_NEAR(capture.arrivalMs, c.timed ? 15.0 : 20.0, 1e-9) << "relative to the reference, or its own";
    EXPECT_NEAR(capture.absoluteMs, 10.0, 1e-9);
    EXPECT_TRUE(isUsable(capture)) << capture.snrDb;
    EXPECT_EQ(capture.inverted, std::optional<bool>(false));
  }
}

TEST_F(SweepAnalysisTest, WithoutReferenceTheArrivalCountsFromTheRecordingsStart) {
  Inputs in;
  in.sweep = sweep;
  in.recording = recordingOf(sweep, static_cast<std::size_t>(length + 48000), {{96, -0.5f}});
  in.recording[5] = std::numeric_limits<float>::quiet_NaN();
  in.recording[6] = std::numeric_limits<float>::infinity();
  const auto capture = SweepAnalysis::analyze(in);
  EXPECT_NEAR(capture.arrivalMs, 2.0, 1e-9);
  EXPECT_NEAR(capture.absoluteMs, 2.0, 1e-9);
  EXPECT_EQ(capture.inverted, std::optional<bool>(true));
  EXPECT_TRUE(std::isfinite(capture.micPeakDb));
}

TEST_F(SweepAnalysisTest, TheReferenceItselfArrivesAtZero) {
  Inputs in;
  in.sweep = sweep;
  in.isReference = true;
  in.recording = recordingOf(sweep, static_cast<std::size_t>(length + 48000), {{300, 0.2f}});
  const auto capture = SweepAnalysis::analyze(in);
  EXPECT_EQ(capture.arrivalMs, 0);
  EXPECT_NEAR(capture.absoluteMs, 6.25, 1e-9);
}

TEST_F(SweepAnalysisTest, SilenceIsNoSignal) {
  Inputs in;
  in.sweep = sweep;
  in.recording.assign(static_cast<std::size_t>(length + 48000), 0.0f);
  try {
    SweepAnalysis::analyze(in);
    ADD_FAILURE() << "silence was analysed";
  } catch (const CalibrationFailure& failure) {
    EXPECT_EQ(failure.message(), QString::fromUtf8("No se detectó la señal en el micrófono."));
  }
}

TEST_F(SweepAnalysisTest, TheMicrophoneCorrectionIsTakenOff) {
  MicCalibration cal;
  for (int i = 0; i < 10; ++i) cal.points.push_back({20.0 * std::pow(2.0, i), 3.0});
  Inputs in;
  in.sweep = sweep;
  in.recording = recordingOf(sweep, static_cast<std::size_t>(length + 48000), {{0, 1.0f}});
  const auto plain = SweepAnalysis::analyze(in);
  in.micCal = cal;
  const auto corrected = SweepAnalysis::analyze(in);
  for (std::size_t k = 0; k < plain.response.size(); ++k) EXPECT_NEAR(plain.response[k] - corrected.response[k], 3.0, 1e-9);
}

// A subwoofer behind a 100 Hz fourth-order Butterworth low-pass: its level over the LFE's band
// must read what the path passes. Its arrival is found on the low-passed pulse, a few ms after
// the sound starts; a response window starting there would cut the pulse's beginning off and
// read the level 0.7 to 0.9 dB low.
TEST_F(SweepAnalysisTest, TheSubwoofersLevelTakesInTheWholeLowPassedPulse) {
  const MeasureDSP::Sweep longSweep{10, 22000, 3.0, 1};
  const auto sweepLength = static_cast<std::int64_t>(longSweep.samples.size());
  // Two RBJ low-pass sections (Q 0.541, 1.307) in direct form I, in double.
  const auto lowPassed = [](std::vector<float> x) {
    for (const double q : {0.54119610, 1.30656296}) {
      const double w = 2 * std::numbers::pi * 100 / 48000, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
      const double b0 = (1 - std::cos(w)) / 2 / a0, b1 = (1 - std::cos(w)) / a0, b2 = b0;
      const double a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
      double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
      for (auto& v : x) {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = v, y2 = y1, y1 = y;
        v = static_cast<float>(y);
      }
    }
    return x;
  };
  double power = 0;
  int points = 0;
  for (const double f : MeasureDSP::grid())
    if (sensitivityBand(Speaker::LFE).contains(f)) {
      power += 1 / (1 + std::pow(f / 100, 8));
      ++points;
    }
  const double expected = 10 * std::log10(power / points);
  const std::int64_t offset3 = sweepLength + SweepAnalysis::kReferenceGap;

  for (const bool withReference : {false, true}) {
    SCOPED_TRACE(withReference ? "after a timing reference" : "alone");
    Inputs in;
    in.sweep = longSweep;
    in.lfe = true;
    in.levelDb = -20;
    in.withReference = withReference;
    in.referenceOffset = offset3;
    const auto own = static_cast<std::size_t>((withReference ? offset3 : 0) + 420);
    auto sub = lowPassed(recordingOf(longSweep, static_cast<std::size_t>(offset3 + sweepLength + 48000), {{own, 0.1f}}));
    if (withReference) {
      const auto ref = recordingOf(longSweep, sub.size(), {{300, 0.1f}});
      for (std::size_t i = 0; i < sub.size(); ++i) sub[i] += ref[i];
    }
    in.recording = std::move(sub);
    const auto capture = SweepAnalysis::analyze(in);
    EXPECT_NEAR(MeasureDSP::bandLevel(capture.response, sensitivityBand(Speaker::LFE)), expected, 0.2);
  }
}

TEST(MicCorrection, InterpolatesInLogFrequencyAndHoldsTheEnds) {
  MicCalibration cal;
  cal.points = {{100, 1}, {1000, -1}, {2000, 5}};
  struct Case {
    double f, db;
  };
  const Case cases[] = {{50, 1}, {100, 1}, {316.227766, 0}, {1000, -1}, {1414.213562, 2}, {2000, 5}, {20000, 5}};
  for (const auto& c : cases) EXPECT_NEAR(SweepAnalysis::micCorrectionDb(cal, c.f), c.db, 1e-6) << c.f;
  EXPECT_EQ(SweepAnalysis::micCorrectionDb(MicCalibration{}, 500), 0);
}

}  // namespace
}  // namespace ambio
