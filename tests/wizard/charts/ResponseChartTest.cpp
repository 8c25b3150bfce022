// The response chart's geometry: the reference level, the curves and their gaps, the labels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calibration/signal/MeasureDSP.h"
#include "wizard/charts/ResponseChart.h"

namespace ambio {
namespace {

const std::vector<double>& grid() { return MeasureDSP::grid(); }
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A series whose value at index m is m, so a mean names the indices it took.
std::vector<double> indices() {
  // Averaging indices 283 to 299 of this series gives 291, so a window that is shifted or cut
  // wrongly shows up in the mean.
  std::vector<double> v(grid().size());
  for (std::size_t m = 0; m < v.size(); ++m) v[m] = double(m);
  return v;
}

// The index numbers used throughout these tests rest on this grid of 499 frequencies.
TEST(ResponseChart, GridHasTheDocumentedFrequencies) {
  ASSERT_EQ(grid().size(), 499u);
  EXPECT_NEAR(grid().back(), 19919, 1);
}

struct ReferenceCase {
  const char* name;
  double normalizeAt;
  // Empty when the frequency lies above the grid, and then there is no mean either.
  std::optional<std::size_t> index;
  std::optional<double> mean;  // of the indices averaged
};

TEST(ResponseChart, ReferenceWindowAroundTheNormalisationFrequency) {
  // The index is the first grid frequency at or above the one asked for: 1000 Hz falls on 291,
  // which is 1002.5 Hz. The window reaches eight indices to both sides and is cut at the ends of
  // the grid, so index 0 averages 0 to 8 (mean 4) and index 498 averages 490 to 498 (mean 494).
  const ReferenceCase cases[] = {
      {"1000 Hz: 283 to 299", 1000, 291, 291.0},
      {"50 Hz: 76 to 92", 50, 84, 84.0},
      {"15 Hz: 0 to 8", 15, 0, 4.0},
      {"below the grid: 0 to 8", 5, 0, 4.0},
      {"above the last grid frequency: none", 19920, std::nullopt, std::nullopt},
      {"last index: 490 to 498", 19919, 498, 494.0},
  };
  const auto values = indices();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResponseChart::referenceIndex(grid(), c.normalizeAt), c.index);
    EXPECT_EQ(ResponseChart::referenceLevel(grid(), values, c.normalizeAt), c.mean);
  }
  EXPECT_NEAR(grid()[291], 1002.5, 0.5);
  // Eight indices are a sixth of an octave: 1002.5 / 2^(1/6) is about 893 and 1002.5 × 2^(1/6)
  // about 1125.
  EXPECT_NEAR(grid()[283], 893, 1);
  EXPECT_NEAR(grid()[299], 1125, 1);
  EXPECT_NEAR(grid()[84], 50.5, 0.1);
}

TEST(ResponseChart, NonFiniteValuesTakeNoPartInTheReference) {
  auto values = std::vector<double>(grid().size(), 4.0);
  values[291] = nan;
  values[290] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ResponseChart::referenceLevel(grid(), values, 1000), 4.0);
  // With the whole window non-finite there is nothing to average; the result is empty, not NaN or
  // zero.
  for (std::size_t m = 283; m <= 299; ++m) values[m] = nan;
  EXPECT_EQ(ResponseChart::referenceLevel(grid(), values, 1000), std::nullopt);
}

TEST(ResponseChart, CoordinatesOnA600By240Canvas) {
  // The axis is logarithmic over the three decades from 20 Hz to 20 kHz: log10(1000 / 20) / 3 ×
  // 600 = 339.8.
  EXPECT_NEAR(ResponseChart::xFor(1000, 600), 339.8, 0.05);
  EXPECT_NEAR(ResponseChart::xFor(50, 600), 79.6, 0.05);
  EXPECT_DOUBLE_EQ(ResponseChart::xFor(20, 600), 0);
  EXPECT_NEAR(ResponseChart::xFor(20000, 600), 600, 1e-9);
  // The height covers ±18 dB, so 6 dB is 240 / 36 × 6 = 40 above the middle at 120. Levels beyond
  // the range, such as ±30, stop at the edges.
  EXPECT_DOUBLE_EQ(ResponseChart::yFor(6, 240), 80);
  EXPECT_DOUBLE_EQ(ResponseChart::yFor(0, 240), 120);
  EXPECT_DOUBLE_EQ(ResponseChart::yFor(30, 240), 0);
  EXPECT_DOUBLE_EQ(ResponseChart::yFor(-30, 240), 240);
  const QPointF k = ResponseChart::frequencyLabelCentre(1000, {600, 240});
  // The label's centre is 10 to the right of its grid line and 8 above the bottom; a level label
  // sits 7 above its line, 80 − 7 = 73.
  EXPECT_NEAR(k.x(), 349.8, 0.05);
  EXPECT_DOUBLE_EQ(k.y(), 232);
  EXPECT_EQ(ResponseChart::levelLabelCentre(6, {600, 240}), QPointF(12, 73));
}

TEST(ResponseChart, Labels) {
  QStringList f, l;
  for (int hz : ResponseChart::gridFrequencies()) f << ResponseChart::frequencyLabel(hz);
  for (int db : ResponseChart::gridLevels()) l << ResponseChart::levelLabel(db);
  EXPECT_EQ(f.join(' '), "50 100 200 500 1k 2k 5k 10k");
  EXPECT_EQ(l.join(' '), "-12 -6 0 6 12");
}

ResponseChart::Series series(std::vector<double> values, bool dashed = false) { return {std::move(values), Qt::red, dashed}; }

TEST(ResponseChart, AConstantFirstCurveLiesOnTheZeroLine) {
  // The curve's own reference of −37.5 is subtracted from it, which leaves 0 dB at y = 120
  // whatever the absolute level.
  const auto paths = ResponseChart::curves(grid(), std::vector{series(std::vector<double>(499, -37.5))}, 1000,
                                           {600, 240});
  ASSERT_EQ(paths.size(), 1u);
  const auto& path = paths[0];
  // The first 20 grid frequencies lie below the axis, so the path starts at index 20.
  EXPECT_EQ(path.elementCount(), 499 - 20) << "points below 20 Hz are not drawn";
  for (int i = 0; i < path.elementCount(); ++i) EXPECT_DOUBLE_EQ(path.elementAt(i).y, 120);
  EXPECT_TRUE(path.elementAt(0).isMoveTo());
  EXPECT_NEAR(path.elementAt(0).x, ResponseChart::xFor(grid()[20], 600), 1e-9);
}

TEST(ResponseChart, LaterCurvesKeepTheirLevelRelativeToTheFirst) {
  // The first curve's reference, 10, serves both: 16 − 10 = +6 dB, drawn at y = 80. With a
  // reference of its own the second curve would also lie at 120 and the difference would vanish.
  const auto paths = ResponseChart::curves(
      grid(), std::vector{series(std::vector<double>(499, 10)), series(std::vector<double>(499, 16), true)}, 1000,
      {600, 240});
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_DOUBLE_EQ(paths[1].elementAt(5).y, 80);
}

TEST(ResponseChart, WrongLengths) {
  const std::vector<double> right(499, 0), wrong(498, 0);
  EXPECT_TRUE(ResponseChart::curves(grid(), std::vector{series(wrong), series(right)}, 1000, {600, 240}).empty())
      << "a first series of the wrong length suppresses every curve";
  const auto paths = ResponseChart::curves(grid(), std::vector{series(right), series(wrong), series(right)}, 1000,
                                           {600, 240});
  // A later series of the wrong length keeps its place as an empty path, so paths and series still
  // match by index.
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_FALSE(paths[0].isEmpty());
  EXPECT_TRUE(paths[1].isEmpty());
  EXPECT_FALSE(paths[2].isEmpty());
  EXPECT_TRUE(ResponseChart::curves(grid(), {}, 1000, {600, 240}).empty());
  // 20000 Hz is above the last grid frequency, so there is no reference level and nothing can be
  // drawn.
  EXPECT_TRUE(ResponseChart::curves(grid(), std::vector{series(right)}, 20000, {600, 240}).empty());
}

TEST(ResponseChart, NonFiniteValuesAreGaps) {
  std::vector<double> values(499, 0);
  // Indices 100 and 101 are outside the reference window of 283 to 299, so the gap does not touch
  // the level.
  values[100] = nan;
  values[101] = -std::numeric_limits<double>::infinity();
  const auto paths = ResponseChart::curves(grid(), std::vector{series(values)}, 1000, {600, 240});
  ASSERT_EQ(paths.size(), 1u);
  int moves = 0;
  // A moveTo starts a separate stretch: one at the beginning and one at index 102. Joining across
  // the gap would give a single one.
  for (int i = 0; i < paths[0].elementCount(); ++i) {
    moves += paths[0].elementAt(i).isMoveTo();
    EXPECT_TRUE(std::isfinite(paths[0].elementAt(i).y));
  }
  EXPECT_EQ(moves, 2) << "the curve starts again after the gap";
  EXPECT_EQ(paths[0].elementCount(), 479 - 2);

  const std::vector<double> none(499, nan);
  // The reference comes from the first series alone, so the second one is dropped too although its
  // values are good.
  EXPECT_TRUE(ResponseChart::curves(grid(), std::vector{series(none), series(values)}, 1000, {600, 240}).empty())
      << "no finite value draws nothing";
}

TEST(ResponseChart, PensMeasureDashesInPoints) {
  const QPen solid = ResponseChart::curvePen(series({}, false));
  EXPECT_DOUBLE_EQ(solid.widthF(), 1.6);
  EXPECT_EQ(solid.style(), Qt::SolidLine);
  const QPen dashed = ResponseChart::curvePen(series({}, true));
  EXPECT_DOUBLE_EQ(dashed.widthF(), 1.2);
  ASSERT_EQ(dashed.dashPattern().size(), 2);
  // QPen counts dashes in pen widths, so the pattern holds 5 / 1.2 and 4 / 1.2; multiplying by the
  // width gives back 5 and 4.
  EXPECT_NEAR(dashed.dashPattern()[0] * 1.2, 5, 1e-9);
  EXPECT_NEAR(dashed.dashPattern()[1] * 1.2, 4, 1e-9);
  for (const QPen& pen : {solid, dashed}) {
    // Qt's default square cap would lengthen the dashes and eat into the gaps.
    EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(pen.joinStyle(), Qt::MiterJoin);
    EXPECT_DOUBLE_EQ(pen.miterLimit(), 10);
  }
}

}  // namespace
}  // namespace ambio
