#pragma once
// The console's shared objects on the built-in home studio (a 16-output interface), run by
// hand: a 7.1.4 configuration on outputs 1 to 12, the device list and the coordinator with a
// running engine. Strips and the master strip are built on them as the main window does.
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "audio/AudioSystem.h"
#include "audio/Snapshot.h"
#include "audio/devices/HandoffController.h"
#include "audio/engine/EngineHarness.h"
#include "audio/plugins/PluginCatalog.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hardware/virtual/Rig.h"
#include "platform/plugins/TestPlugins.h"
#include "shell/UiTest.h"
#include "shell/console/ChannelStripView.h"
#include "support/EventLoop.h"
#include "support/LayoutOnOutputs.h"

namespace ambio::console_test {

inline const QString kInterface = QStringLiteral("studio-interface-1612");

class ConsoleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::UserDefaults::setStandard(&defaults);
    Snapshot::overrideRequested(screenshotMode());
    store.setConfig(config());
    devices = std::make_unique<HandoffController>();
    audio = std::make_unique<AudioSystem>(store, defaults);
    test::settle();
  }
  void TearDown() override {
    audio.reset();
    devices.reset();
    Snapshot::overrideRequested(std::nullopt);
    platform::UserDefaults::setStandard(previous_);
  }
  virtual bool screenshotMode() const { return false; }

  // 7.1.4 on outputs 1 to 12 in layout order, without system audio.
  static SpeakerConfig config() {
    SpeakerConfig c = test::layoutOnOutputs(kInterface, SpeakerLayout::s714);
    c.processSystemAudio = false;
    return c;
  }

  SharedObjects shared() { return {devices.get(), &store, audio.get(), nullptr}; }

  // A strip as the main window builds it; the equaliser and picker requests are recorded.
  std::unique_ptr<ChannelStripView> strip(Speaker speaker) {
    auto view = std::make_unique<ChannelStripView>(
        speaker, shared(), [this](Speaker s) { eqRequests.push_back(s); },
        [this](const PluginTarget& t) { pluginTargets.push_back(t); });
    view->resize(ChannelStripView::stripWidth, 640);
    return view;
  }

  SpeakerSetting setting(Speaker s) const {
    const auto& settings = store.config()->settings;
    const auto found = settings.find(s);
    return found == settings.end() ? SpeakerSetting{} : found->second;
  }
  void edit(const std::function<void(SpeakerConfig&)>& change) {
    SpeakerConfig c = *store.config();
    change(c);
    store.setConfig(c);
  }

  // A slot of the test gain plug-in, and one whose component is not installed (it fails).
  static PluginSlot gainSlot(const QString& name = QStringLiteral("Gain")) {
    auto component = testing::installed(testing::kGainUri);
    PluginSlot slot = component ? PluginCatalog::itemFor(*component).slot : PluginSlot{};
    slot.id = QUuid::createUuid();
    slot.name = name;
    return slot;
  }
  static PluginSlot missingSlot(const QString& name = QStringLiteral("Eco")) {
    PluginSlot slot;
    slot.type = 0x61756678;  // 'aufx'
    slot.subType = 0x6e6f6e65;
    slot.manufacturer = 0x6e6f6e65;
    slot.name = name;
    return slot;
  }
  // Waits until no slot is loading any more.
  bool loadsSettled() {
    const bool done = QTest::qWaitFor([&] { return audio->rack().loadingPlugins()->empty(); }, 30000);
    test::settle();
    return done;
  }

  test::ManualWorld world{platform::hw::Rig::defaultRig()};
  platform::UserDefaults defaults;
  SpeakerStore store{defaults};
  std::unique_ptr<HandoffController> devices;
  std::unique_ptr<AudioSystem> audio;
  std::vector<Speaker> eqRequests;
  std::vector<PluginTarget> pluginTargets;

 private:
  platform::UserDefaults* previous_ = nullptr;
};

}  // namespace ambio::console_test
