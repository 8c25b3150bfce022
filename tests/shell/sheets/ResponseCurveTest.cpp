/*
 * Checks the numbers behind an equaliser graph: the scales between frequency or level and canvas
 * position, the summed response of the bands, and the grid labels. Levels are computed first at
 * evenly spaced points on the logarithmic frequency axis, then turned into canvas points. Most
 * expected values follow from a range of 20 Hz to 20 kHz across and 18 to -18 dB down, so changing
 * either range moves them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "shell/sheets/ResponseCurve.h"

#include "support/Band.h"

using namespace ambio;
using test::band;

// The width covers three decades, so 200 Hz, one decade up, lies a third of the way: 200 of 600.
// Height runs downwards from 18 dB, which puts 0 dB in the middle. Halfway across is 1.5 decades,
// about 632 Hz.
TEST(ResponseCurve, ScalesPutTheDecadesAndTheDecibelsOnTheCanvas) {
  EXPECT_NEAR(ResponseCurve::xFor(20, 600), 0, 1e-9);
  EXPECT_NEAR(ResponseCurve::xFor(200, 600), 200, 1e-9);
  EXPECT_NEAR(ResponseCurve::xFor(20000, 600), 600, 1e-9);
  EXPECT_NEAR(ResponseCurve::yFor(18, 220), 0, 1e-9);
  EXPECT_NEAR(ResponseCurve::yFor(0, 220), 110, 1e-9);
  EXPECT_NEAR(ResponseCurve::yFor(-18, 220), 220, 1e-9);
  EXPECT_NEAR(ResponseCurve::frequencyAt(0, 240), 20, 1e-9);
  EXPECT_NEAR(ResponseCurve::frequencyAt(120, 240), 20 * std::sqrt(1000.0), 1e-9);
  EXPECT_NEAR(ResponseCurve::frequencyAt(240, 240), 20000, 1e-6);
}

TEST(ResponseCurve, WithoutSectionsTheCurveIsFlatAtZeroWithOnePointPerSegmentEnd) {
  const std::vector<EQBand> none;
  const std::vector<EQBand> disabled = {band(EQType::peak, 1000, 12, 1, false)};
  for (const bool compact : {false, true}) {
    for (const auto* bands : {&none, &disabled}) {
      const QPolygonF points = ResponseCurve::curve(*bands, compact, {300, 100});
      // The curve has 60 segments when compact and 240 otherwise, and one more point than
      // segments. A disabled band gives the same flat line as no band: 0 dB is half of the height
      // of 100.
      ASSERT_EQ(points.size(), compact ? 61 : 241);
      for (const QPointF& p : points) EXPECT_DOUBLE_EQ(p.y(), 50);
      EXPECT_NEAR(points.front().x(), 0, 1e-9);
      EXPECT_NEAR(points.back().x(), 300, 1e-9);
    }
  }
}

TEST(ResponseCurve, APeakReadsItsGainAtItsCentreAndNothingFarAway) {
  const std::vector<EQBand> bands = {band(EQType::peak, 1000, 6, 1)};
  const std::vector<double> levels = ResponseCurve::levelsDb(bands, 240);
  // The point nearest 1 kHz: log10(1000 / 20) of the three decades.
  const int centre = static_cast<int>(std::lround(std::log10(1000.0 / 20) / 3 * 240));
  // The index comes to 136, whose own frequency is about 1002 Hz. The points rarely fall exactly
  // on a band's centre, hence the tolerance.
  EXPECT_NEAR(ResponseCurve::frequencyAt(centre, 240), 1000, 15);
  EXPECT_NEAR(levels[centre], 6, 0.05);
  EXPECT_NEAR(levels.front(), 0, 0.05);
  EXPECT_NEAR(levels.back(), 0, 0.2);
}

TEST(ResponseCurve, SectionsAddUpInDecibelsAndAreClampedToTheCanvas) {
  const std::vector<EQBand> one = {band(EQType::peak, 1000, 6, 1)};
  const std::vector<EQBand> two = {band(EQType::peak, 1000, 6, 1), band(EQType::peak, 1000, 6, 1)};
  const auto levelsOne = ResponseCurve::levelsDb(one, 60);
  const auto levelsTwo = ResponseCurve::levelsDb(two, 60);
  // Two 6 dB peaks reach 12 dB at most, inside the 18 dB limit, so doubling holds at every point.
  // Stronger bands would be clamped and break it.
  for (std::size_t i = 0; i < levelsOne.size(); ++i) EXPECT_NEAR(levelsTwo[i], 2 * levelsOne[i], 1e-9);

  const std::vector<EQBand> boost(4, band(EQType::peak, 1000, 12, 0.5));
  const std::vector<EQBand> cut(4, band(EQType::peak, 1000, -12, 0.5));
  const QPolygonF top = ResponseCurve::curve(boost, false, {300, 100});
  const QPolygonF bottom = ResponseCurve::curve(cut, false, {300, 100});
  const int centre = 136;  // 1 kHz
  // Four bands of 12 dB add up to about 48 dB at the centre, held at 18 and so drawn on the top
  // edge. The cuts mirror this at the bottom.
  EXPECT_DOUBLE_EQ(top[centre].y(), 0);
  EXPECT_DOUBLE_EQ(bottom[centre].y(), 100);
  // A high-pass at 80 Hz falls far below −18 dB at 20 Hz: held at the bottom edge.
  const std::vector<EQBand> highPass = {band(EQType::highPass, 80, 0, 0.707)};
  const std::vector<EQBand> steep(3, highPass.front());
  // The limit already applies to the levels, not just to the drawn points.
  EXPECT_DOUBLE_EQ(ResponseCurve::levelsDb(steep, 240).front(), -18);
}

TEST(ResponseCurve, OnlyTheFirstTenBandsCount) {
  std::vector<EQBand> ten(10, band(EQType::peak, 500, 1, 1));
  ten[3].enabled = false;  // a disabled band still takes one of the ten places
  std::vector<EQBand> eleven = ten;
  // The extra band is a high-pass because it would clearly pull down the low end if it counted.
  // With nine enabled bands before it, it would also slip in if only enabled ones were counted.
  eleven.push_back(band(EQType::highPass, 80, 0, 0.707));
  EXPECT_EQ(ResponseCurve::levelsDb(eleven, 240), ResponseCurve::levelsDb(ten, 240));
  EXPECT_EQ(ResponseCurve::curve(eleven, true, {90, 40}), ResponseCurve::curve(ten, true, {90, 40}));
}

TEST(ResponseCurve, GridLabels) {
  const struct {
    int hz;
    const char* text;
  } frequencies[] = {{50, "50"}, {100, "100"}, {500, "500"}, {1000, "1k"}, {2000, "2k"},
                     {5000, "5k"}, {10000, "10k"}};
  for (const auto& c : frequencies) EXPECT_EQ(ResponseCurve::frequencyLabel(c.hz), c.text);
  const struct {
    int db;
    const char* text;
  } levels[] = {{-12, "-12"}, {-6, "-6"}, {0, "0"}, {6, "6"}, {12, "12"}};
  for (const auto& c : levels) EXPECT_EQ(ResponseCurve::levelLabel(c.db), c.text);
  EXPECT_EQ(ResponseCurve::gridFrequencies().size(), 8u);
  EXPECT_EQ(ResponseCurve::gridLevels().size(), 5u);
}
