/*
 * Checks the arithmetic behind the console's controls: snapping to a step, dragging a fader or a
 * number field, and turning decibels into a meter's filled fraction. Drags take a starting value
 * and a vertical distance, where negative means upward and raises the value; the result is snapped
 * and then held within its bounds.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "shell/kit/ConsoleMath.h"

using namespace ambio::ConsoleMath;

TEST(ConsoleMath, SnapRoundsHalvesAwayFromZeroAndNeverGivesNegativeZero) {
  struct Case {
    double value, step, expected;
  } cases[] = {
      {0.25, 0.5, 0.5}, {-0.25, 0.5, -0.5}, {0.3, 0.5, 0.5}, {0.2, 0.5, 0.0},
      {-0.2, 0.5, 0.0}, {1.05, 0.1, 1.1},   {7, 1, 7},      {-0.04, 0.1, 0.0},
  };
  for (const auto& c : cases) {
    // −0.2 / 0.5 = −0.4 rounds to a negative zero, which compares equal to 0; the sign bit has to
    // be checked separately below.
    const double got = snap(c.value, c.step);
    EXPECT_NEAR(got, c.expected, 1e-12) << c.value << " step " << c.step;
    if (c.expected == 0) {
      EXPECT_FALSE(std::signbit(got)) << c.value;
    }
  }
}

TEST(ConsoleMath, FaderSweepsTheRangeOverTheTravelAndFiveTimesSlowerWhenFine) {
  // Range -24 … +12 over a travel of 200 pt: 0.18 dB per point.
  EXPECT_DOUBLE_EQ(faderValue(0, -24, 12, -50, 200, 1, 0.5), 9.0);
  // The same 50 points that give 9 dB at full speed give 9 / 5 = 1.8 here.
  EXPECT_DOUBLE_EQ(faderValue(0, -24, 12, -50, 200, faderFineFactor, 0.5), 2.0);  // 1.8 snaps up
  EXPECT_DOUBLE_EQ(faderValue(0, -24, 12, 50, 200, 1, 0.5), -9.0);
  EXPECT_DOUBLE_EQ(faderValue(-24, -24, 12, -200, 200, 1, 0.5), 12.0);
}

TEST(ConsoleMath, SnappingHappensBeforeClampingSoBoundsOffTheGridAreReached) {
  // Upper bound 6.3 is no multiple of 0.5: snapping 6.5 then clamping lands on 6.3 exactly.
  EXPECT_DOUBLE_EQ(faderValue(6.0, -10, 6.3, -20, 100, 1, 0.5), 6.3);
  // −9.5 less 200 · 16.1 / 100 falls far below the range and stops at −9.8, a bound that is not on
  // the 0.5 grid.
  EXPECT_DOUBLE_EQ(faderValue(-9.5, -9.8, 6.3, 200, 100, 1, 0.5), -9.8);
  EXPECT_DOUBLE_EQ(scrubValue(49.9, 0, 49.95, -100, 0.05, 1, 0.1), 49.95);
}

TEST(ConsoleMath, ATravelBelowOnePointDividesByOne) {
  EXPECT_DOUBLE_EQ(faderValue(0, -10, 10, -0.5, 0.2, 1, 0.5), 10.0);  // 20 · 0.5 / 1
  // A negative travel is also treated as 1: 20 · 0.25 / 1 = 5.
  EXPECT_DOUBLE_EQ(faderValue(0, -10, 10, -0.25, -3, 1, 0.5), 5.0);
}

TEST(ConsoleMath, ScrubMovesSensitivityUnitsPerPointUpward) {
  // The delay field: 1 ms per 20 pt, and per 200 pt when fine.
  EXPECT_NEAR(scrubValue(0, 0, 50, -20, 0.05, 1, 0.1), 1.0, 1e-12);
  EXPECT_NEAR(scrubValue(0, 0, 50, -200, 0.05, scrubFineFactor, 0.1), 1.0, 1e-12);
  // Dragging down 40 points takes off 40 · 0.05 = 2, so 5 becomes 3.
  EXPECT_NEAR(scrubValue(5, 0, 50, 40, 0.05, 1, 0.1), 3.0, 1e-12);
}

TEST(ConsoleMath, MeterFractionIsLinearInDbFromMinusSixtyToZero) {
  // The fraction is 1 + dB / 60, held between 0 and 1: −12 gives 0.8.
  const std::pair<double, double> cases[] = {{-200, 0}, {-60, 0}, {-61, 0}, {-30, 0.5},
                                             {-12, 0.8}, {0, 1},  {6, 1}};
  for (auto [db, f] : cases) EXPECT_DOUBLE_EQ(meterFraction(db), f) << db;
}
