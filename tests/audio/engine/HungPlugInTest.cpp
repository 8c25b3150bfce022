// The coordinator over a paced virtual interface, with a real plug-in that never returns from its
// first run on the left speaker and one that works on the right: once the hang watch declares
// the call stuck, the sound comes back without that plug-in (or, where the device cannot go on
// without the stuck thread, the window says the output stopped in it and how to get it back),
// choosing another interface never waits for the stuck thread, and the plug-in coming back at
// last breaks nothing.
#include <gtest/gtest.h>
#include <sched.h>

#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "EngineHarness.h"
#include "HoldingInsert.h"
#include "audio/AudioSystem.h"
#include "audio/devices/AudioDevice.h"
#include "audio/plugins/PluginCatalog.h"
#include "audio/store/SpeakerStore.h"
#include "platform/plugins/HangingPlugins.h"
#include "platform/plugins/PluginHangWatch.h"
#include "platform/plugins/TestPlugins.h"
#include "support/EventLoop.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using namespace ambio::test;
using namespace ambio::testing;

namespace {

using namespace std::chrono_literals;

// Long enough to see the output shown as held by the plug-in before the watch names it.
constexpr auto kRenderLimit = 2s;

hw::Rig twoInterfaces() {
  hw::Rig rig = oneInterfaceRig(2);
  hw::Rig::Device other = oneInterfaceRig(2, 48000, 512, "other-out").devices.front();
  other.name = "Other interface";
  rig.devices.push_back(other);
  return rig;
}

PluginSlot slotOf(const char* uri, const char* name) {
  auto component = *installed(uri);
  component.name = name;
  return PluginCatalog::itemFor(component).slot;
}

class HungPlugIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(installed(kHangUri)) << "tests/lv2-crash is not on LV2_PATH";
    platform::PluginHangWatch::start(QFile::encodeName(marks.filePath("plugins.crash")).toStdString(),
                                     {kRenderLimit, 10s, 60s});
  }
  void TearDown() override {
    releaseHungPlugins();
    if (audio) {
      EXPECT_TRUE(waitUntil([&] { return audio->output().abandonedCyclesInUse() == 0; }));
    }
    audio.reset();
    platform::PluginHangWatch::stop();
    world.reset();
    hw::World::setCurrent(nullptr);
  }

  // The studio's left speaker through the hanging plug-in, the right one through a gain, the
  // test noise on the right.
  void start(bool deviceTakesOver) {
    world = hw::World::install(twoInterfaces(), {});
    if (!deviceTakesOver) {
      hw::Rig::Fault refused;
      refused.kind = hw::Rig::FaultKind::status;
      refused.call = "abandonStuckCycle";
      refused.status = hw::kUnsupportedOperationError;
      world->addFault(refused);
    }
    auto config = layoutOnOutputs("test-out", SpeakerLayout::stereo);
    config.processSystemAudio = false;
    config.settings[Speaker::L].plugins = {slotOf(kHangUri, "Cuelgue")};
    config.settings[Speaker::R].plugins = {slotOf(kGainUri, "Ganancia")};
    hung = config.settings[Speaker::L].plugins[0].id;
    store.setConfig(config);
    audio = std::make_unique<AudioSystem>(store, defaults);
    audio->playTest(2);
  }

  bool rightPlays() const { return audio->stats().running && audio->peakDb(2) > -60.0; }

  QTemporaryDir marks;
  std::shared_ptr<hw::World> world;
  platform::UserDefaults defaults;
  SpeakerStore store{defaults};
  std::unique_ptr<AudioSystem> audio;
  QUuid hung;
};

}  // namespace

TEST_F(HungPlugIn, TheSoundComesBackWithoutItOrTheWindowSaysWhyItCannot) {
  struct Case {
    const char* name;
    bool deviceTakesOver;
    std::optional<std::string> sentence;  // after the watch named the plug-in
  };
  const std::vector<Case> cases = {
      {"a fresh thread takes the cycles over", true, std::nullopt},
      {"the device cannot go on without the stuck thread", false,
       "La salida se detuvo en el plugin «Cuelgue»; reinicia la aplicación para recuperarla"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    start(test.deviceTakesOver);
    const auto device = world->deviceID("test-out");

    // Before the watch names it, the output shows held by the plug-in, its meters silent.
    ASSERT_TRUE(waitUntil([&] { return audio->stats().lastError.has_value(); }, 20'000));
    EXPECT_EQ(audio->stats().lastError, "El plugin «Cuelgue» no responde y la salida está detenida");
    EXPECT_FALSE(audio->stats().running);
    EXPECT_EQ(audio->peakDb(2), -200.0);

    // Named: the slot turns red and the sound comes back without it, or the window says why not.
    ASSERT_TRUE(waitUntil([&] { return audio->rack().pluginErrors()->count(hung) > 0; }, 20'000));
    if (!test.sentence) {
      EXPECT_TRUE(waitUntil([&] { return rightPlays(); }, 5'000)) << "the sound did not come back";
      EXPECT_FALSE(audio->stats().lastError);
      const auto stuck = world->abandonedCycleThreads(device);
      ASSERT_EQ(stuck.size(), 1u);
      EXPECT_EQ(sched_getscheduler(stuck[0]), SCHED_IDLE);
    } else {
      EXPECT_TRUE(waitUntil([&] { return audio->stats().lastError == test.sentence; }, 5'000));
      EXPECT_FALSE(audio->stats().running);
      EXPECT_TRUE(audio->output().renderStuckForGood());
    }

    // Another interface: chosen at once, whatever the stuck thread does, and it plays.
    {
      Rescue rescue([] { releaseHungPlugins(); });
      audio->useInterface(AudioDevice::load(world->deviceID("other-out")), false);
      settle();
      EXPECT_TRUE(rescue.finish()) << "choosing another interface waited for the stuck thread";
    }
    audio->playTest(2);  // a switch stops the test
    EXPECT_TRUE(waitUntil([&] { return rightPlays(); }, 5'000));
    EXPECT_EQ(store.config()->deviceUID, "other-out");

    // The plug-in returns at last: nothing it held is used any more, and the sound plays on.
    releaseHungPlugins();
    EXPECT_TRUE(waitUntil([&] { return audio->output().abandonedCyclesInUse() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return rightPlays(); }, 5'000));

    audio.reset();
    world.reset();
    hw::World::setCurrent(nullptr);
  }
}
