#include "platform/time/ClockTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ambio::platform {
namespace {

constexpr Clock::HostNs kTenth = Clock::fromMilliseconds(100);

// Runs the event loop for a short real time, long enough for a manual-mode poll to notice.
void spin(int realMs = 20) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < realMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Spins until pred holds or realMs pass; returns pred.
template <class Pred>
bool spinUntil(Pred pred, int realMs = 5000) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!pred() && elapsed.elapsed() < realMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return pred();
}

class ClockTimerTest : public ::testing::Test {
 protected:
  void TearDown() override { Clock::reset(); }
};

TEST_F(ClockTimerTest, ScaledClockSpeedsTimersUpButNeverFiresEarly) {
  Clock::setScale(100);
  ClockTimer timer;
  timer.setSingleShot(true);
  Clock::HostNs firedAt = -1;
  QObject::connect(&timer, &ClockTimer::timeout, [&] { firedAt = Clock::nowNs(); });
  QElapsedTimer real;
  real.start();
  const Clock::HostNs startedAt = Clock::nowNs();
  timer.start(Clock::fromSeconds(5));  // 50 ms of real time
  ASSERT_TRUE(spinUntil([&] { return firedAt >= 0; }));
  EXPECT_LT(real.elapsed(), 2000) << "a 5 s host-time timer at scale 100 must not take real seconds";
  EXPECT_GE(firedAt - startedAt, Clock::fromSeconds(5));
  EXPECT_FALSE(timer.isActive());
}

TEST_F(ClockTimerTest, ManualClockFiresOnlyOnceAdvancedPastTheDeadline) {
  Clock::setManual(true);
  ClockTimer timer;
  timer.setSingleShot(true);
  QSignalSpy fired(&timer, &ClockTimer::timeout);
  timer.start(Clock::fromSeconds(1));
  spin();
  EXPECT_EQ(fired.count(), 0);
  Clock::advance(Clock::fromSeconds(1) - 1);
  spin();
  EXPECT_EQ(fired.count(), 0);
  Clock::advance(1);
  EXPECT_TRUE(spinUntil([&] { return fired.count() == 1; }));
  Clock::advance(Clock::fromSeconds(5));
  spin();
  EXPECT_EQ(fired.count(), 1) << "single shot";
}

TEST_F(ClockTimerTest, ManualClockFiresTheDueTimersInTheTurnAfterTheAdvance) {
  // No real time passes here: the advance itself wakes the timers it made due, so a hand-run
  // test sees the same timeouts at the same host times on a fast machine and on a slow one.
  Clock::setManual(true);
  ClockTimer due, later;
  due.setSingleShot(true);
  later.setSingleShot(true);
  QSignalSpy dueFired(&due, &ClockTimer::timeout), laterFired(&later, &ClockTimer::timeout);
  due.start(kTenth);
  later.start(kTenth * 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(dueFired.count() + laterFired.count(), 0);
  Clock::advance(kTenth);
  QCoreApplication::processEvents();
  EXPECT_EQ(dueFired.count(), 1);
  EXPECT_EQ(laterFired.count(), 0);
}

TEST_F(ClockTimerTest, RepeatingTimerKeepsItsCadenceAndSkipsMissedTicks) {
  Clock::setManual(true);
  ClockTimer timer;
  QSignalSpy fired(&timer, &ClockTimer::timeout);
  timer.start(kTenth);
  for (int tick = 1; tick <= 3; ++tick) {
    Clock::advance(kTenth);
    ASSERT_TRUE(spinUntil([&] { return fired.count() == tick; })) << "tick " << tick;
  }
  // 0.35 s at once: one timeout, and the next stays on the 0.1 s grid (0.7 s after the start).
  Clock::advance(kTenth * 7 / 2);
  ASSERT_TRUE(spinUntil([&] { return fired.count() == 4; }));
  spin();
  EXPECT_EQ(fired.count(), 4);
  Clock::advance(kTenth / 2);
  EXPECT_TRUE(spinUntil([&] { return fired.count() == 5; }));
  EXPECT_TRUE(timer.isActive());
}

TEST_F(ClockTimerTest, StopAndRestart) {
  Clock::setManual(true);
  ClockTimer timer;
  QSignalSpy fired(&timer, &ClockTimer::timeout);
  timer.start(kTenth);
  timer.stop();
  Clock::advance(kTenth * 2);
  spin();
  EXPECT_EQ(fired.count(), 0);
  EXPECT_FALSE(timer.isActive());

  timer.start(kTenth);  // counts from now, not from the first start
  Clock::advance(kTenth / 2);
  spin();
  EXPECT_EQ(fired.count(), 0);
  Clock::advance(kTenth / 2);
  EXPECT_TRUE(spinUntil([&] { return fired.count() == 1; }));
}

TEST_F(ClockTimerTest, HandlerMayStopOrDeleteItsTimer) {
  Clock::setManual(true);
  auto* deleted = new ClockTimer;
  int deletedFires = 0;
  QObject::connect(deleted, &ClockTimer::timeout, [&] {
    ++deletedFires;
    delete deleted;
  });
  ClockTimer stopped;
  int stoppedFires = 0;
  QObject::connect(&stopped, &ClockTimer::timeout, [&] {
    ++stoppedFires;
    stopped.stop();
  });
  deleted->start(kTenth);
  stopped.start(kTenth);
  Clock::advance(kTenth * 3);
  spin();
  Clock::advance(kTenth * 3);
  spin();
  EXPECT_EQ(deletedFires, 1);
  EXPECT_EQ(stoppedFires, 1);
}

TEST_F(ClockTimerTest, SingleShotCallIsDroppedWithItsContext) {
  Clock::setManual(true);
  int kept = 0, dropped = 0;
  QObject keeper;
  auto context = std::make_unique<QObject>();
  ClockTimer::singleShot(Clock::fromSeconds(1), &keeper, [&] { ++kept; });
  ClockTimer::singleShot(Clock::fromSeconds(1), context.get(), [&] { ++dropped; });
  context.reset();
  spin();
  EXPECT_EQ(kept, 0);
  Clock::advance(Clock::fromSeconds(1));
  EXPECT_TRUE(spinUntil([&] { return kept == 1; }));
  spin();
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(kept, 1);
}

}  // namespace
}  // namespace ambio::platform
