// The real-time lock rule (platform/sync/UnfairLock.h) in the output engine: whichever of its
// locks a thread of the lowest priority holds, the render cycle and the capture callback
// complete, with the values they took in an earlier cycle, and what they could not publish
// comes out in a later one.
#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "support/LowPriorityHolder.h"

namespace ambio {

// The tests' way to the engine's locks.
struct RealtimeLockProbe {
  static platform::UnfairLock& lock(OutputEngine& e) { return e.lock_; }
  static platform::UnfairLock& ringLock(OutputEngine& e) { return e.ringLock_; }
  static platform::UnfairLock& statsLock(OutputEngine& e) { return e.statsLock_; }
  static platform::UnfairLock& lock(OutputEngine::Measurement& m) { return m.lock_; }
};

}  // namespace ambio

using namespace ambio;
using namespace ambio::test;
using Probe = RealtimeLockProbe;

namespace {

constexpr int kFrames = 256;

// An engine on two channels whose every cycle plays a block of ones fed just before it.
struct Engine {
  OutputEngine engine;
  int cycles = 0;
  Engine() { engine.resetCaptureRing(2); }

  void feed() {
    feedCapture(engine, 2, kFrames, [](int, int) { return 1.0f; });
    auto ring = engine.ringPositions();
    ring.capR = ring.capW - kFrames;
    ring.capPrimed = true;
    engine.setRingPositions(ring);
  }
  // One render cycle; returns the first channel's last sample.
  float render() {
    Buffers out({2}, kFrames);
    engine.render(out.list(), timeAt(double(cycles++) * kFrames));
    return out.at(0, kFrames - 1, 0);
  }
  float fedCycle() {
    feed();
    return render();
  }
};

// Channel 1 processed with a gain, channel 2 left alone.
std::shared_ptr<const OutputEngine::Chain> gainChain(float gain) {
  std::vector<OutputEngine::Chain::Channel> channels(2);
  channels[0].active = true;
  channels[0].gain = gain;
  return std::make_shared<OutputEngine::Chain>(std::move(channels), std::nullopt);
}

}  // namespace

TEST(RealtimeLock, TheRenderKeepsThePreviousCyclesValuesWhileTheMainLockIsHeld) {
  Engine e;
  e.engine.setChain(gainChain(0.5f));
  EXPECT_EQ(e.fedCycle(), 0.5f);
  e.engine.setChain(gainChain(0.25f));  // handed over, but the lock is taken before the cycle
  float held = 0;
  e.feed();
  ASSERT_TRUE(completesWhileHeld(Probe::lock(e.engine), [&] { held = e.render(); }))
      << "the render cycle waited for the main lock";
  EXPECT_EQ(held, 0.5f) << "the chain of the previous cycle";
  EXPECT_EQ(e.fedCycle(), 0.25f) << "the new chain, once the lock is free";
}

TEST(RealtimeLock, TheRenderPlaysNoCaptureWhileTheRingLockIsHeldAndReadsItAgainAfter) {
  Engine e;
  EXPECT_EQ(e.fedCycle(), 1.0f);
  float held = -1;
  e.feed();
  ASSERT_TRUE(completesWhileHeld(Probe::ringLock(e.engine), [&] { held = e.render(); }));
  EXPECT_EQ(held, 0.0f);
  EXPECT_EQ(e.fedCycle(), 1.0f);
}

TEST(RealtimeLock, TheCaptureCallbackCompletesWhileTheRingLockIsHeld) {
  Engine e;
  const auto calls = e.engine.captureCalls();
  ASSERT_TRUE(completesWhileHeld(Probe::ringLock(e.engine), [&] {
    feedCapture(e.engine, 2, kFrames, [](int, int) { return 1.0f; });
  }));
  EXPECT_EQ(e.engine.captureCalls(), calls) << "the block was left out of the ring";
  feedCapture(e.engine, 2, kFrames, [](int, int) { return 1.0f; });
  EXPECT_EQ(e.engine.captureCalls(), calls + 1);
}

TEST(RealtimeLock, TheMetersWaitForACycleThatFindsTheStatsLockFree) {
  Engine e;
  const int meterCycles = OutputEngine::kMeterFrames / kFrames + 1;
  ASSERT_TRUE(completesWhileHeld(Probe::statsLock(e.engine), [&] {
    for (int i = 0; i < meterCycles; ++i) e.fedCycle();
  }));
  EXPECT_TRUE(e.engine.stats().channelPeaksDb.empty()) << "nothing could be reported";
  e.fedCycle();
  ASSERT_EQ(e.engine.stats().channelPeaksDb.size(), 2u);
  EXPECT_EQ(e.engine.stats().channelPeaksDb[0], 0.0) << "the peak gathered while the lock was held";
}

TEST(RealtimeLock, AMeasurementsStartIsPublishedByALaterCycleWithTheFirstCyclesTime) {
  Engine e;
  auto m = std::make_shared<OutputEngine::Measurement>(std::vector<float>(4 * kFrames, 0.5f),
                                                       std::vector<OutputEngine::Measurement::Entry>{{0, 0, 1.0f}}, false);
  e.engine.beginMeasuring();
  e.engine.setMeasurement(m);
  float held = 0;
  ASSERT_TRUE(completesWhileHeld(Probe::lock(*m), [&] { held = e.render(); }));
  EXPECT_EQ(held, 0.5f) << "the measurement plays from its first cycle";
  EXPECT_EQ(m->startSample(), -1.0) << "not published yet";
  e.render();
  EXPECT_EQ(m->startSample(), 0.0);
  EXPECT_EQ(m->startHost(), timeAt(0).hostTime);
}
