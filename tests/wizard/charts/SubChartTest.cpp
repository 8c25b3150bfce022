// The subwoofer chart's geometry: its top over the curves' finite values, the axes, the labels
// and the curves that skip what cannot be drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "wizard/charts/SubChart.h"

namespace ambio {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The highest value is taken over the three curves in the result and the separate one passed
// first. NaN and infinity are ignored, so 12 + 3 = 15 here; with nothing finite the highest counts
// as 0.
TEST(SubChart, TopIsThreeAboveTheHighestFiniteValue) {
  SubAlign::Result r;
  EXPECT_EQ(SubChart::top({}, r), 3) << "empty curves";
  r.mains = {1, 2};
  r.sub = {12, nan};
  r.sumBefore = {-4, std::numeric_limits<double>::infinity()};
  const std::vector<double> after = {5};
  EXPECT_EQ(SubChart::top(after, r), 15);
  r.mains = r.sub = r.sumBefore = {nan};
  EXPECT_EQ(SubChart::top({}, r), 3) << "no finite value";
}

TEST(SubChart, CoordinatesOnA600By300Canvas) {
  // The axis is logarithmic from 20 to 300 Hz: ln(5) / ln(15) × 600 = 356.6.
  EXPECT_NEAR(SubChart::xFor(100, 600), 356.6, 0.05);
  EXPECT_NEAR(SubChart::xFor(40, 600), 153.6, 0.05);
  EXPECT_DOUBLE_EQ(SubChart::xFor(20, 600), 0);
  EXPECT_NEAR(SubChart::xFor(300, 600), 600, 1e-9);
  // The height covers 30 dB below the top, 10 pixels per dB here: (15 − 12) × 10 = 30. Values
  // outside stop at the edges.
  EXPECT_DOUBLE_EQ(SubChart::yFor(12, 15, 300), 30);
  EXPECT_DOUBLE_EQ(SubChart::yFor(-20, 15, 300), 300);
  EXPECT_DOUBLE_EQ(SubChart::yFor(20, 15, 300), 0);
}

TEST(SubChart, DepthLabelsReadRelativeToTheHighestValue) {
  QStringList labels;
  for (int d : SubChart::gridDepths()) labels << SubChart::depthLabel(d);
  // The top is 3 dB over the highest value, so the labels begin at +3 and go down in steps of 6.
  EXPECT_EQ(labels.join(' '), "+3 -3 -9 -15 -21");
  EXPECT_EQ(SubChart::gridFrequencies().size(), 10u);
}

TEST(SubChart, CurvesSkipWhatCannotBeDrawn) {
  // 0 and −5 have no logarithm, 30 Hz has a NaN and 50 Hz has no value. At 40 Hz the 4 lies 6 dB
  // below the top of 10, hence y = 60.
  const std::vector<double> freqs = {0, 20, 30, -5, 40, 50};
  const std::vector<double> values = {1, 2, nan, 3, 4};  // shorter than the frequencies
  const auto path = SubChart::curve(freqs, values, 10, {600, 300});
  ASSERT_EQ(path.elementCount(), 2) << "20 Hz and 40 Hz only";
  EXPECT_TRUE(path.elementAt(0).isMoveTo());
  EXPECT_DOUBLE_EQ(path.elementAt(0).x, 0);
  EXPECT_DOUBLE_EQ(path.elementAt(1).y, 60);
  EXPECT_TRUE(SubChart::curve(freqs, {}, 10, {600, 300}).isEmpty());
}

TEST(SubChart, CurveStyles) {
  const auto styles = SubChart::curveStyles();
  ASSERT_EQ(styles.size(), 4u);
  EXPECT_TRUE(styles[0].dashed);
  EXPECT_TRUE(styles[1].dashed);
  EXPECT_FALSE(styles[2].dashed);
  EXPECT_DOUBLE_EQ(styles[3].width, 2.2);
  EXPECT_NEAR(styles[2].color.alphaF(), 0.75, 0.01);
}

}  // namespace
}  // namespace ambio
