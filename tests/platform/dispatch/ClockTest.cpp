/*
 * Checks a process-wide clock that can run faster than real time or stand still until advanced.
 */
#include <gtest/gtest.h>

#include "platform/time/Clock.h"

using ambio::platform::Clock;

class ClockTest : public ::testing::Test {
 protected:
  // Scale and manual mode are static, so without this they would carry over into later tests.
  void TearDown() override { Clock::reset(); }
};

TEST_F(ClockTest, ScaledClockRunsFasterAndStaysMonotonic) {
  const auto before = Clock::nowNs();
  Clock::setScale(100.0);
  const auto afterScale = Clock::nowNs();
  EXPECT_GE(afterScale, before);
  Clock::sleepFor(Clock::fromMilliseconds(500));  // 5 ms of real time
  EXPECT_GE(Clock::nowNs() - afterScale, Clock::fromMilliseconds(500));
  // At scale 100, one second takes 10 ms of real time.
  EXPECT_LE(Clock::realMilliseconds(Clock::fromSeconds(1)), 10);
}

TEST_F(ClockTest, ManualClockMovesOnlyWhenAdvanced) {
  Clock::setManual(true);
  const auto t0 = Clock::nowNs();
  EXPECT_EQ(Clock::nowNs(), t0);
  Clock::advance(Clock::fromMilliseconds(10));
  EXPECT_EQ(Clock::nowNs(), t0 + Clock::fromMilliseconds(10));
  Clock::setManual(false);
  EXPECT_GE(Clock::nowNs(), t0 + Clock::fromMilliseconds(10));
}
