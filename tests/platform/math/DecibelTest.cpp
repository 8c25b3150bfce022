#include "platform/math/Decibel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Decibel = ambio::Decibel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Level {
  double db;
  double gain;   // amplitude ratio
  double power;  // power ratio
};

// Levels whose ratios are known without the conversion.
constexpr Level kLevels[] = {
    {0, 1, 1},
    {20, 10, 100},
    {-20, 0.1, 0.01},
    {-40, 0.01, 1e-4},
    {6.020599913279624, 2, 4},
    {-6.020599913279624, 0.5, 0.25},
    {-120, 1e-6, 1e-12},
};

TEST(DecibelTest, LevelsAndRatiosConvertBothWays) {
  for (const Level& l : kLevels) {
    SCOPED_TRACE(l.db);
    EXPECT_NEAR(Decibel::toGain(l.db), l.gain, 1e-12 * l.gain);
    EXPECT_NEAR(Decibel::toPower(l.db), l.power, 1e-12 * l.power);
    EXPECT_NEAR(Decibel::fromGain(l.gain), l.db, 1e-9);
    EXPECT_NEAR(Decibel::fromPower(l.power), l.db, 1e-9);
    EXPECT_NEAR(Decibel::fromGain(l.gain, -200), l.db, 1e-9);
  }
}

TEST(DecibelTest, ARatioWithNoLevelReadsTheFloorAndAnyOtherItsOwnLevel) {
  struct Case {
    double gain;
    double floorDb;
    double db;
  };
  const Case cases[] = {
      {0.0, -200, -200},  // a channel of zeros
      {-0.0, -120, -120},
      {-0.5, -120, -120},  // no level, whatever its sign
      {kNaN, -120, -120},
      {1e-12, -120, -240},  // a real level below the floor is not raised to it
      {1.0, -120, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    EXPECT_NEAR(Decibel::fromGain(c.gain, c.floorDb), c.db, 1e-9);
  }
}

TEST(DecibelTest, ALevelAtOrBelowTheFloorIsSilence) {
  EXPECT_EQ(Decibel::toGain(-60, -60), 0.0);
  EXPECT_EQ(Decibel::toGain(-80, -60), 0.0);
  EXPECT_NEAR(Decibel::toGain(-59.9, -60), 0.0010115794542598982, 1e-15);
  EXPECT_EQ(Decibel::toGain(0, -60), 1.0);
}

// The filter designs' A, 10^(dB/40), is taken as the gain of half the level: the same number to
// the last bit, so a filter designed either way is the same filter.
TEST(DecibelTest, HalfTheLevelGivesTheSquareRootOfTheGainToTheLastBit) {
  for (const double db : {-18.0, -12.5, -3.0, -0.1, 0.0, 0.7, 5.9, 12.0, 17.3}) {
    SCOPED_TRACE(db);
    EXPECT_EQ(Decibel::toGain(db / 2), std::pow(10.0, db / 40));
  }
}

}  // namespace
