/*
 * Checks the arithmetic that places the listening-zone plan in a widget and drives its pulse. A
 * frame is computed from width, height and the compact flag, and then maps positions in the zone
 * to pixels; the pulse depends on time and dot radius alone. No widget is needed.
 */
#include <gtest/gtest.h>

#include "wizard/charts/ListeningZoneGeometry.h"

namespace ambio::test {
namespace {

namespace Geo = ListeningZoneGeometry;

TEST(ListeningZoneGeometry, TheFullPlanOfThePositionStep) {
  const auto f = Geo::frame(440, 470, false);
  EXPECT_NEAR(f.scale, 410 / 1.1, 1e-9);  // min(420, 410) / 1.1
  EXPECT_NEAR(f.scale, 372.7, 0.05);
  EXPECT_DOUBLE_EQ(f.cx, 220);
  EXPECT_DOUBLE_EQ(f.cy, 239);  // 34 + 410 / 2
  // 220 − 0.35 × 372.7 = 89.5; a zero second coordinate stays on the centre line.
  const QPointF left = f.at(-0.35, 0);
  EXPECT_NEAR(left.x(), 89.5, 0.05);
  EXPECT_DOUBLE_EQ(left.y(), 239);
  EXPECT_LT(f.at(0, 0.25).y(), f.cy) << "the front is up";
  EXPECT_NEAR(f.gridTop, 239 - 0.55 * f.scale, 1e-9);
}

TEST(ListeningZoneGeometry, TheCompactPlanFitsTheNarrowerSide) {
  struct Case {
    double w, h, scale, cy;
  };
  // The compact margins take 20 from the width and 34 from the height: 190 − 34 = 156 against 272,
  // and 120 − 20 = 100 against 366. The centre is 24 plus half the free height.
  const Case cases[] = {
      {292, 190, 156 / 1.1, 24 + 78},   // the setup step's column: height decides
      {120, 400, 100 / 1.1, 24 + 183},  // narrow: width decides
  };
  for (const auto& c : cases) {
    const auto f = Geo::frame(c.w, c.h, true);
    EXPECT_NEAR(f.scale, c.scale, 1e-9);
    EXPECT_DOUBLE_EQ(f.cy, c.cy);
    EXPECT_DOUBLE_EQ(f.cx, c.w / 2);
  }
  EXPECT_EQ(Geo::form(true).dotRadius, 9);
  EXPECT_EQ(Geo::form(false).dotRadius, 13);
  EXPECT_FALSE(Geo::form(true).heightMarks);
  EXPECT_TRUE(Geo::form(false).gridCaption);
}

TEST(ListeningZoneGeometry, ThePulseGrowsAndFadesOverOnePeriod) {
  struct Case {
    double t, radius, opacity;
  };
  const double r = 9;
  // Time wraps at 1.4 s. Halfway, at 0.7 s, the radius is 9 × (1 + 1.6 / 2) = 16.2 and the opacity
  // 0.35; the last row checks that a very large clock value still lands in the right part of the
  // period.
  const Case cases[] = {
      {0, r, 0.7},
      {1.4 * 1000, r, 0.7},
      {0.7, r * 1.8, 0.35},
      {1.4 - 1e-9, r * 2.6, 0},
      {812345678.9, r * (1 + 1.6 * std::fmod(812345678.9, 1.4) / 1.4), 0.7 * (1 - std::fmod(812345678.9, 1.4) / 1.4)},
  };
  for (const auto& c : cases) {
    const auto p = Geo::pulse(c.t, r);
    EXPECT_NEAR(p.radius, c.radius, 1e-6) << c.t;
    EXPECT_NEAR(p.opacity, c.opacity, 1e-6) << c.t;
  }
}

}  // namespace
}  // namespace ambio::test
