#pragma once
// The shared objects of the application over a small virtual studio, for the menu-bar panel
// and the first-steps checklist: a 6-output interface whose own layout already matches a 5.1
// configuration, a second 8-output interface, a 1-output device, an undescribed stereo output
// and the system output on a built-in stereo device.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

#include "audio/AudioSystem.h"
#include "audio/devices/HandoffController.h"
#include "audio/Snapshot.h"
#include "audio/store/SpeakerStore.h"
#include "audio/engine/EngineHarness.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/app/LoginItem.h"
#include "shell/SharedObjects.h"
#include "shell/FakeLoginService.h"
#include "shell/UiTest.h"
#include "support/EventLoop.h"
#include "support/LayoutOnOutputs.h"

namespace ambio::test {

inline hw::Rig::Device panelDevice(const std::string& uid, const std::string& name, int channels) {
  hw::Rig::Device device = oneInterfaceRig(channels, 48000, 512, uid).devices.front();
  device.name = name;
  return device;
}

inline hw::Rig panelRig() {
  hw::Rig rig;
  rig.name = "panel";
  hw::Rig::Device studio = panelDevice("studio-6", "Studio 6", 6);
  studio.layout = {1, 2, 3, 4, 5, 6};
  studio.stereoPair = std::array<std::uint32_t, 2>{1, 2};
  rig.devices = {panelDevice("built-in", "Built-in Output", 2), studio, panelDevice("mono-out", "Mono Out", 1),
                 panelDevice("other-8", "Other 8", 8), panelDevice("aux-2", "Aux 2", 2)};
  rig.defaultOutput = "built-in";
  return rig;
}

// L, R, C, LFE, Ls, Rs on outputs 1 to 6.
inline SpeakerConfig fiveOne(const QString& uid = QStringLiteral("studio-6"), bool processSystemAudio = true) {
  SpeakerConfig config = test::layoutOnOutputs(uid, SpeakerLayout::s51);
  config.processSystemAudio = processSystemAudio;
  return config;
}

class PanelTest : public ::testing::Test {
 protected:
  PanelTest() : world(panelRig()) { previousDefaults = platform::UserDefaults::setStandard(&defaults); }
  ~PanelTest() override {
    audio.reset();
    platform::UserDefaults::setStandard(previousDefaults);
    Snapshot::overrideRequested(std::nullopt);
  }
  void SetUp() override {
    Snapshot::overrideRequested(false);
    audio = std::make_unique<AudioSystem>(store, defaults);
    settle();
  }
  void configure(SpeakerConfig config) {
    ASSERT_TRUE(store.setConfig(std::move(config)));
    settle();
  }
  SharedObjects shared() { return {&devices, &store, audio.get(), &login}; }
  hw::ObjectID id(const std::string& uid) const { return world->deviceID(uid); }

  ManualWorld world;
  platform::UserDefaults defaults;
  platform::UserDefaults* previousDefaults = nullptr;
  SpeakerStore store{defaults};
  HandoffController devices;
  std::shared_ptr<uitest::FakeLoginService> loginService = std::make_shared<uitest::FakeLoginService>();
  LoginItem login{loginService};
  std::unique_ptr<AudioSystem> audio;
};

}  // namespace ambio::test
