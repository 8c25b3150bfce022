// A render cycle held inside a plug-in that does not return: the cycle is abandoned, the sound
// comes back without that plug-in, nothing waits for the stuck thread, and the thread, should it
// come back, touches nothing the fresh cycles use. Run with the render cycle called directly and
// with a paced virtual interface.
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <thread>

#include "EngineHarness.h"
#include "HoldingInsert.h"
#include "audio/engine/CycleGate.h"
#include "support/Wait.h"

using namespace ambio;
using namespace ambio::test;
using Chain = OutputEngine::Chain;
using Takeover = OutputEngine::Takeover;

namespace {

constexpr float kUntouched = 7.0f;
constexpr int kFrames = 512;

// Two active channels: the holding insert on the first, the watched one on the second.
std::shared_ptr<const Chain> heldChain(const std::shared_ptr<HoldingInsert>& holding,
                                       const std::shared_ptr<WatchedInsert>& watched) {
  std::vector<Chain::Channel> channels(2);
  for (auto& c : channels) c.active = true;
  channels[0].plugins = {holding};
  channels[1].plugins = {watched};
  return std::make_shared<const Chain>(std::move(channels), std::nullopt);
}

bool allUntouched(const std::vector<float>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](float x) { return x == kUntouched; });
}

}  // namespace

TEST(CycleGate, LetsOneCycleInAtATimeAndClosesWithoutAReleasedOne) {
  enum Op { enter, leave, release, tryClose, inside };
  struct Step {
    Op op;
    std::uint64_t argument;  // the cycle number for leave and release
    std::uint64_t expected;  // enter's number, inside's number, or a bool
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"cycles in turn", {{enter, 0, 1}, {inside, 0, 1}, {leave, 1, 0}, {inside, 0, 0}, {enter, 0, 2}}},
      {"a second caller is kept out while one is inside", {{enter, 0, 1}, {enter, 0, 0}, {leave, 1, 0}, {enter, 0, 2}}},
      {"closing waits for the cycle inside",
       {{enter, 0, 1}, {tryClose, 0, false}, {leave, 1, 0}, {tryClose, 0, true}, {enter, 0, 0}}},
      {"a released cycle lets the next in, and its late leave changes nothing",
       {{enter, 0, 1}, {release, 1, true}, {enter, 0, 2}, {leave, 1, 0}, {inside, 0, 2}, {leave, 2, 0}, {inside, 0, 0}}},
      {"a released cycle does not hold the gate open",
       {{enter, 0, 1}, {release, 1, true}, {tryClose, 0, true}, {leave, 1, 0}, {enter, 0, 0}}},
      {"a cycle that left cannot be released", {{enter, 0, 1}, {leave, 1, 0}, {release, 1, false}, {enter, 0, 2}}},
      {"releasing an older cycle leaves the newer inside",
       {{enter, 0, 1}, {leave, 1, 0}, {enter, 0, 2}, {release, 1, false}, {inside, 0, 2}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CycleGate gate;
    for (std::size_t i = 0; i < test.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = test.steps[i];
      switch (step.op) {
        case enter: EXPECT_EQ(gate.enter(), step.expected); break;
        case leave: gate.leave(step.argument); break;
        case release: EXPECT_EQ(gate.release(step.argument), step.expected != 0); break;
        case tryClose: EXPECT_EQ(gate.tryClose(), step.expected != 0); break;
        case inside: EXPECT_EQ(gate.inside(), step.expected); break;
      }
    }
  }
}

TEST(StuckRender, NothingIsAbandonedWhileNoPlugInCallIsUnderWay) {
  OutputEngine engine;
  auto holding = std::make_shared<HoldingInsert>();
  auto watched = std::make_shared<WatchedInsert>();
  engine.setChain(heldChain(holding, watched));
  EXPECT_EQ(engine.abandonStuckRender(), Takeover::nothingStuck) << "never rendered";
  Buffers out({2}, kFrames);
  engine.render(out.list(), timeAt(0));
  EXPECT_EQ(engine.pluginInCall(), nullptr);
  EXPECT_EQ(engine.abandonStuckRender(), Takeover::nothingStuck) << "the cycle returned";
  EXPECT_FALSE(engine.renderStuckForGood());
  EXPECT_FALSE(holding->stuck);
  engine.render(out.list(), timeAt(kFrames));
  EXPECT_EQ(holding->calls(), 2);
}

// The render cycle called directly, so no device can take the cycles over: the engine is held
// for good until the call comes back, yet the next cycle, from any thread, plays without the
// plug-in, and the stuck thread once back writes nothing.
TEST(StuckRender, AnAbandonedCycleTouchesNothingOnceBackAndTheNextCyclesGoOnWithoutThePlugIn) {
  OutputEngine engine;
  auto holding = std::make_shared<HoldingInsert>();
  auto watched = std::make_shared<WatchedInsert>();
  engine.setChain(heldChain(holding, watched));
  engine.setTest(1, 0.25f);

  holding->hold();
  Buffers stuckOut({2}, kFrames, kUntouched);
  std::thread stuck([&] { engine.render(stuckOut.list(), timeAt(0)); });
  ASSERT_TRUE(holding->waitUntilHeld());
  EXPECT_EQ(engine.pluginInCall(), holding.get());
  EXPECT_EQ(engine.abandonStuckRender(), Takeover::refused) << "no device to take the cycles over";
  EXPECT_TRUE(engine.renderStuckForGood());
  EXPECT_TRUE(holding->stuck);
  EXPECT_EQ(engine.pluginInCall(), nullptr);
  engine.releaseRetired();  // frees nothing the stuck thread still uses

  // The next cycles: the held plug-in is skipped, the other channel plays through its own.
  for (int cycle = 1; cycle <= 3; ++cycle) {
    Buffers out({2}, kFrames, kUntouched);
    engine.render(out.list(), timeAt(cycle * kFrames));
    EXPECT_EQ(out.at(0, kFrames - 1, 0), 0.0f);
    EXPECT_GT(std::abs(out.at(0, kFrames - 1, 1)), 0.5f) << "the test noise plus the watched insert's 1";
  }
  EXPECT_EQ(holding->calls(), 1);
  EXPECT_EQ(watched->calls(), 3);

  // Back at last: the stuck thread leaves its cycle without writing the device's buffers or
  // calling the next channel's plug-in, and the plug-in may be called again.
  holding->letGo();
  stuck.join();
  EXPECT_EQ(engine.abandonedCyclesInUse(), 0u);
  EXPECT_TRUE(allUntouched(stuckOut.data(0)));
  EXPECT_EQ(watched->calls(), 3);
  EXPECT_EQ(watched->threads(), std::set<pid_t>{::gettid()});
  EXPECT_FALSE(watched->overlapped());
  EXPECT_FALSE(engine.renderStuckForGood());
  EXPECT_FALSE(holding->stuck);
  engine.releaseRetired();
  Buffers out({2}, kFrames);
  engine.render(out.list(), timeAt(4 * kFrames));
  EXPECT_EQ(holding->calls(), 2);
}

namespace {

// The engine on a paced virtual interface of two outputs, the test noise on the second, each
// output through its insert.
class StuckOnADevice : public ::testing::Test {
 protected:
  void SetUp() override {
    world = hw::World::install(oneInterfaceRig(2), {});
    device = world->deviceID("test-out");
    engine.emplace();
    engine->setChain(heldChain(holding, watched));
    engine->setTest(1, 0.25f);
  }
  void TearDown() override {
    holding->letGo();
    EXPECT_TRUE(waitFor([&] { return engine->abandonedCyclesInUse() == 0; }));
    engine.reset();
    world.reset();
    hw::World::setCurrent(nullptr);
  }
  void startHeld() {
    holding->hold();
    engine->start("test-out", false);
    ASSERT_TRUE(engine->stats().running);
    ASSERT_TRUE(holding->waitUntilHeld());
  }
  // Whether the second output played the test noise in the last 0.1 s the device played.
  bool secondOutputPlays() const {
    const auto upTo = world->playedUpTo(device);
    const auto played = world->playedOutput(device, 1, upTo - 4800, 4800);
    return std::any_of(played.begin(), played.end(), [](float x) { return std::abs(x) > 0.5f; });
  }

  std::shared_ptr<hw::World> world;
  hw::ObjectID device = 0;
  std::shared_ptr<HoldingInsert> holding = std::make_shared<HoldingInsert>();
  std::shared_ptr<WatchedInsert> watched = std::make_shared<WatchedInsert>();
  std::optional<OutputEngine> engine;
};

}  // namespace

TEST_F(StuckOnADevice, AFreshThreadTakesTheCyclesOverAndTheStuckOneDropsToTheLowestClass) {
  ASSERT_NO_FATAL_FAILURE(startHeld());
  const pid_t stuck = holding->heldThread();
  EXPECT_EQ(engine->abandonStuckRender(), Takeover::freshThread);
  EXPECT_FALSE(engine->renderStuckForGood());

  const int before = watched->calls();
  ASSERT_TRUE(waitFor([&] { return watched->calls() > before + 20 && secondOutputPlays(); }))
      << "the sound did not come back";
  EXPECT_EQ(world->abandonedCycleThreads(device), std::vector<pid_t>{stuck});
  EXPECT_EQ(sched_getscheduler(stuck), SCHED_IDLE);
  EXPECT_FALSE(watched->threads().count(stuck));

  // Stopping waits for the fresh thread's cycle, never for the stuck one.
  {
    Rescue rescue([&] { holding->letGo(); });
    engine->stop();
    EXPECT_TRUE(rescue.finish()) << "the stop waited for the stuck cycle";
  }
  EXPECT_EQ(holding->calls(), 1);

  // The plug-in comes back: its thread leaves without touching anything.
  const int stopped = watched->calls();
  holding->letGo();
  engine->start("test-out", false);
  ASSERT_TRUE(waitFor([&] { return watched->calls() > stopped + 20; }));
  engine->stop();
  EXPECT_FALSE(watched->threads().count(stuck));
  EXPECT_FALSE(watched->overlapped());
  EXPECT_GE(holding->calls(), 2) << "usable again once back";
}

TEST_F(StuckOnADevice, WhereTheDeviceCannotTakeOverNothingWaitsAndTheBlockStaysShut) {
  hw::Rig::Fault refused;
  refused.kind = hw::Rig::FaultKind::status;
  refused.call = "abandonStuckCycle";
  refused.status = hw::kUnsupportedOperationError;
  world->addFault(refused);
  ASSERT_NO_FATAL_FAILURE(startHeld());
  EXPECT_EQ(engine->abandonStuckRender(), Takeover::refused);
  EXPECT_TRUE(engine->renderStuckForGood());
  {
    Rescue rescue([&] { holding->letGo(); });
    engine->stop();
    EXPECT_TRUE(rescue.finish()) << "the stop waited for the stuck cycle";
  }

  // Started again, the device's only thread is still stuck: nothing plays until it comes back.
  // Then the new start plays, and the old block, left to its closed gate, renders nothing.
  engine->start("test-out", false);
  const int before = watched->calls();
  holding->letGo();
  ASSERT_TRUE(waitFor([&] { return watched->calls() > before + 20 && secondOutputPlays(); }));
  engine->stop();
  EXPECT_FALSE(watched->overlapped());
  EXPECT_FALSE(engine->renderStuckForGood());
}

TEST_F(StuckOnADevice, AStopWaitsForTheCycleInProgressOnlyUntilItIsDeclaredStuck) {
  ASSERT_NO_FATAL_FAILURE(startHeld());
  std::atomic<bool> declared{false};
  std::thread watch([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    declared = true;
    engine->renderDeclaredStuck();
  });
  {
    Rescue rescue([&] { holding->letGo(); });
    engine->stop();
    EXPECT_TRUE(rescue.finish()) << "the stop waited for the stuck cycle";
  }
  EXPECT_TRUE(declared) << "the stop did not wait for the cycle in progress";
  watch.join();
  EXPECT_EQ(world->abandonedCycleThreads(device).size(), 1u);
}
