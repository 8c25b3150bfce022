#pragma once
// The application's audio system on a virtual world built from the rig a test names, run by
// hand, with its own standard defaults: the setup already shown (so the main window opens on
// the console) and the snapshot override off. Tests build the main window on its objects.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "audio/AudioSystem.h"
#include "audio/Snapshot.h"
#include "audio/devices/HandoffController.h"
#include "audio/engine/EngineHarness.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hardware/virtual/Rig.h"
#include "shell/MainView.h"

namespace ambio::console_test {

class MainWindowFixture : public ::testing::Test {
 protected:
  explicit MainWindowFixture(platform::hw::Rig rig) : world(std::move(rig)) {
    previous = platform::UserDefaults::setStandard(&defaults);
    defaults.set(MainView::setupShownKey, true);
    Snapshot::overrideRequested(false);
    audio = std::make_unique<AudioSystem>(store, defaults);
  }
  ~MainWindowFixture() override {
    audio.reset();
    platform::UserDefaults::setStandard(previous);
    Snapshot::overrideRequested(std::nullopt);
  }

  // The built-in home studio's 16-output interface, as the device list shows it.
  std::optional<AudioDevice> studio() const {
    for (const AudioDevice& d : devices.devices()) {
      if (d.uid == QStringLiteral("studio-interface-1612")) return d;
    }
    return std::nullopt;
  }

  test::ManualWorld world;
  platform::UserDefaults defaults;
  platform::UserDefaults* previous = nullptr;
  SpeakerStore store{defaults};
  HandoffController devices;
  std::unique_ptr<AudioSystem> audio;
};

}  // namespace ambio::console_test
