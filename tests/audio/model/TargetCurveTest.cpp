/*
 * Compares the target curves with known levels, tests interpolation on tiny tables and fixes the
 * stored names and their order. The expected levels are rounded to three decimals, hence the
 * tolerance of 1e-3.
 */
#include <gtest/gtest.h>

#include "audio/eq/TargetCurve.h"

using namespace ambio;

TEST(TargetCurve, LevelsAtKnownFrequencies) {
  struct Case {
    TargetCurve curve;
    double freqHz;
    double db;
  };
  // The studio rows fit a fall of 0.6 dB per octave above 1000 Hz: 2000 Hz is one octave up, and
  // 20000 Hz is 4.32 octaves up, giving -2.593. The row at 0 Hz needs a finite level where a
  // logarithm would have none.
  const Case cases[] = {
      {TargetCurve::flat, 20, 0},          {TargetCurve::flat, 20000, 0},
      {TargetCurve::studio, 500, 0},       {TargetCurve::studio, 1000, 0},
      {TargetCurve::studio, 2000, -0.6},   {TargetCurve::studio, 20000, -2.593},
      {TargetCurve::warm, 0, 4},           {TargetCurve::warm, 90, 2},
      {TargetCurve::warm, 1000, 0.032},    {TargetCurve::warm, 2000, -0.892},
      {TargetCurve::atmosMusic, 20, -1},   {TargetCurve::atmosMusic, 32, -1},
      {TargetCurve::atmosMusic, 45, 0.528}, {TargetCurve::atmosMusic, 1000, 0},
      {TargetCurve::atmosMusic, 1800, -0.277}, {TargetCurve::atmosMusic, 19953, -7},
      {TargetCurve::atmosMusic, 24000, -7},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(c.curve.db(c.freqHz), c.db, 1e-3) << c.curve.rawValue().toStdString() << " at " << c.freqHz;
}

TEST(TargetCurve, InterpolateEdges) {
  using P = TargetCurve::Point;
  // An empty table gives 0 dB. Beyond its first and last points a table holds the end level and
  // doesn't extrapolate.
  EXPECT_EQ(TargetCurve::interpolate({}, 100), 0);
  const std::vector<P> one{{100, 3}};
  EXPECT_EQ(TargetCurve::interpolate(one, 10), 3);
  EXPECT_EQ(TargetCurve::interpolate(one, 1000), 3);
  const std::vector<P> two{{100, 0}, {1000, 10}};
  EXPECT_EQ(TargetCurve::interpolate(two, 50), 0);
  EXPECT_EQ(TargetCurve::interpolate(two, 5000), 10);
  // The midpoint is about 316 Hz; interpolating on a linear frequency axis would give about 2.4 dB
  // there.
  EXPECT_NEAR(TargetCurve::interpolate(two, std::sqrt(100.0 * 1000.0)), 5, 1e-12);  // log midpoint
  EXPECT_EQ(TargetCurve::atmosMusicTable().size(), 29u);
}

TEST(TargetCurve, RawValuesInPickerOrder) {
  const char* raws[] = {"flat", "studio", "atmosMusic", "warm"};
  ASSERT_EQ(TargetCurve::allCases().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(TargetCurve::allCases()[i].rawValue(), QString::fromUtf8(raws[i]));
    EXPECT_EQ(TargetCurve::fromRawValue(QString::fromUtf8(raws[i])), TargetCurve::allCases()[i]);
  }
  EXPECT_FALSE(TargetCurve::fromRawValue(u"Flat"));
}
