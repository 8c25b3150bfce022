/*
 * Checks plugins from the stored configuration through to the samples the interface plays. The
 * fixture runs the coordinator on a simulated device whose cycles advance by hand, so each test
 * edits the store or the rack, lets the event loop settle and then measures the centre with an
 * impulse. Halved output means the test gain is in the chain, and unity means it is out. Plugin
 * loading is asynchronous and must finish before a measurement means anything.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include "audio/AudioSystem.h"
#include "audio/Snapshot.h"
#include "audio/devices/AudioDevice.h"
#include "audio/engine/EngineHarness.h"
#include "audio/store/SpeakerStore.h"
#include "platform/plugins/TestPlugins.h"
#include "support/EventLoop.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using namespace ambio::test;
using namespace ambio::testing;

namespace {

// The coordinator on a virtual 8-output interface with a 5.1 layout (centre on output 3).
class CoordinatorPlugins : public ::testing::Test {
 protected:
  // Screenshot mode is forced off first, since the engine does not start in it. The configuration
  // is stored before the coordinator exists, so the first start already has its interface.
  void SetUp() override {
    Snapshot::overrideRequested(false);
    SpeakerConfig config = test::layoutOnOutputs(QStringLiteral("test-out"), SpeakerLayout::s51);
    config.processSystemAudio = false;
    store.setConfig(config);
    settle();
    audio = std::make_unique<AudioSystem>(store, defaults);
    settle();
  }
  void TearDown() override {
    audio.reset();
    Snapshot::overrideRequested(std::nullopt);
  }

  // What the interface plays on output 3 for a unit impulse fed there, after a few cycles.
  float centreOutputForUnitInput() {
    auto& engine = audio->output();
    engine.captureQueue().sync([] {});  // the capture teardown that the engine's start queued has run
    engine.resetCaptureRing(8);
    // Each cycle feeds the same 512-frame block with a 1 at frame 5 of channel index 2, so the
    // last block played can be read at that same frame.
    for (int cycle = 0; cycle < 3; ++cycle) {
      feedCapture(engine, 8, 512, [](int c, int m) { return c == 2 && m == 5 ? 1.0f : 0.0f; });
      world->runCycles(1);
    }
    const auto device = world->deviceID("test-out");
    // Starts 512 frames before the end of what was played: a gain of one half turns the 1 into 0.5
    // here.
    return world->playedOutput(device, 2, world->playedUpTo(device) - 512, 512)[5];
  }

  // The test interface and a second one to switch to.
  static hw::Rig twoInterfaces() {
    hw::Rig rig = oneInterfaceRig(8);
    rig.devices.push_back(oneInterfaceRig(8, 48000, 512, "other-out").devices.front());
    rig.devices.back().name = "Other interface";
    return rig;
  }

  // Puts the test gain in the centre's first slot and waits for it to load.
  PluginSlot loadGainOnCentre() {
    auto component = installed(kGainUri);
    EXPECT_TRUE(component) << "the test LV2 bundles are not on LV2_PATH";
    // gtest's fatal assertions need a void function, so this returns an empty slot and the callers
    // assert that the slot reached the rack.
    if (!component) return {};
    const PluginSlot slot = PluginCatalog::itemFor(*component).slot;
    auto config = *store.config();
    config.settings[Speaker::C].plugins.push_back(slot);
    // Storing the configuration is what triggers the load; the wait ends once the instance exists
    // and nothing else is loading.
    store.setConfig(config);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return audio->rack().plugins().count(slot.id) && audio->rack().loadingPlugins()->empty(); }, 5000));
    settle();
    return slot;
  }

  // Declared first, so it is destroyed last, after the store and the coordinator that use it.
  ManualWorld world{twoInterfaces()};
  platform::UserDefaults defaults;
  SpeakerStore store{defaults};
  std::unique_ptr<AudioSystem> audio;
};

}  // namespace

TEST_F(CoordinatorPlugins, ASlotAddedThroughTheStoreIsHeardAtTheOutputAndBypassMakesItDry) {
  ASSERT_TRUE(audio->output().stats().running);
  EXPECT_EQ(centreOutputForUnitInput(), 1.0f);

  const PluginSlot slot = loadGainOnCentre();
  ASSERT_TRUE(audio->rack().plugins().count(slot.id));
  EXPECT_TRUE(audio->rack().pluginErrors()->empty());
  EXPECT_EQ(centreOutputForUnitInput(), 0.5f) << "the load rebuilt the chain with the gain as an insert";

  // The toggle is made on the rack but must also show in the stored slot, which is checked before
  // the sound.
  audio->rack().toggleBypass(slot.id, Speaker::C);
  settle();
  ASSERT_TRUE(store.config()->settings.at(Speaker::C).plugins.at(0).bypass);
  EXPECT_EQ(centreOutputForUnitInput(), 1.0f) << "a bypassed slot plays dry";
  EXPECT_EQ(audio->rack().plugins().count(slot.id), 1u) << "bypass keeps the instance loaded";

  audio->rack().toggleBypass(slot.id, Speaker::C);
  settle();
  EXPECT_EQ(centreOutputForUnitInput(), 0.5f);

  auto without = *store.config();
  without.settings[Speaker::C].plugins.clear();
  store.setConfig(without);
  settle();
  EXPECT_FALSE(audio->rack().plugins().count(slot.id)) << "a removed slot's instance is dropped";
  EXPECT_EQ(centreOutputForUnitInput(), 1.0f);
}

TEST_F(CoordinatorPlugins, SwitchingTheInterfaceFirstSavesThePluginStatesIntoTheOldConfiguration) {
  const PluginSlot slot = loadGainOnCentre();
  ASSERT_TRUE(audio->rack().plugins().count(slot.id));
  // The slot starts without a state, so one found after the switch must have been saved by it.
  ASSERT_FALSE(store.byDevice().at(QStringLiteral("test-out")).settings.at(Speaker::C).plugins.at(0).state);

  audio->useInterface(AudioDevice::load(world->deviceID("other-out")), false);
  settle();
  ASSERT_EQ(store.config()->deviceUID, QStringLiteral("other-out"));
  // Read from the old interface's entry, because config() is already the new one's.
  const auto& saved = store.byDevice().at(QStringLiteral("test-out")).settings.at(Speaker::C).plugins.at(0);
  ASSERT_TRUE(saved.state) << "the state was saved before the store moved on";
  EXPECT_FALSE(saved.state->isEmpty());
  EXPECT_FALSE(audio->rack().plugins().count(slot.id)) << "the new interface's layout has no such slot";
}
