#pragma once
// A calibrator on the virtual hardware, run by hand: what the calibration fixtures stand on. A
// set-up installs a rig as the current world on a manual Clock (or paced, on the real one),
// starts the output engine on an interface, gives the store its configuration and saves the
// calibrator's settings before the calibrator is made on them, as the application does when the
// sheet opens. Tear-down drops them in the reverse order and gives the real clock back. Only
// tests that link the calibration library (or a layer above it) can use it.
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "audio/engine/OutputEngine.h"
#include "audio/model/SpeakerConfig.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hardware/virtual/Rig.h"
#include "platform/hardware/virtual/World.h"
#include "platform/time/Clock.h"
#include "support/HandRun.h"

namespace ambio::test {

namespace hw = platform::hw;
using platform::Clock;

class CalibrationBench : public ::testing::Test {
 public:
  struct Setup {
    std::string interface = "iface";      // the engine plays here
    bool startEngine = true;              // false: the engine is made but not started
    std::optional<SpeakerConfig> config;  // the store's; none leaves the store empty
    std::string micUID;                   // the stored settings' microphone
    std::optional<int> countdownSec = 0;
    int positions = 1;
    bool paced = false;                   // the hardware runs on its own threads in real time
  };

  // Replaces whatever an earlier set-up installed.
  void setUpBench(hw::Rig rig, const Setup& setup) {
    calibrator.reset();
    engine.reset();
    if (setup.paced) {
      Clock::reset();
      world = hw::World::install(std::move(rig), hw::World::Options{});
    } else {
      world = installByHand(std::move(rig));
    }
    engine = std::make_unique<OutputEngine>();
    if (setup.startEngine) engine->start(setup.interface, false);
    store = std::make_unique<SpeakerStore>(defaults);
    if (setup.config) store->setConfig(*setup.config);
    RoomCalibrator::Settings settings;
    settings.micUID = QString::fromStdString(setup.micUID);
    settings.countdownSec = setup.countdownSec;
    settings.positions = setup.positions;
    settings.save(defaults);
    makeCalibrator();
  }
  // A new calibrator on the same engine, store and stored settings.
  void makeCalibrator() {
    calibrator.reset();
    calibrator = std::make_unique<RoomCalibrator>(*engine, *store, [this] { savePluginStates(); }, defaults);
  }
  // The coordinator's part when the calibrator asks for the plugins' states to be kept.
  void savePluginStates() {
    ++pluginSaves;
    if (onPluginSave) onPluginSave();
  }

  void TearDown() override {
    calibrator.reset();
    engine.reset();
    store.reset();
    world.reset();
    hw::World::setCurrent(nullptr);
    Clock::reset();
  }

  // Runs the hardware `span` of host time a step, each step followed by the event loop settling
  // (HandRun.h), until `done` holds; false when it did not within `hostSeconds` of host time.
  // `act` plays the user before each step.
  bool runUntil(const std::function<bool()>& done, double hostSeconds, Clock::HostNs span,
                const std::function<void()>& act = {}) {
    const auto end = Clock::nowNs() + Clock::fromSeconds(hostSeconds);
    while (!done()) {
      if (Clock::nowNs() >= end) return false;
      if (act) act();
      step(*world, span, done);
    }
    return true;
  }

  platform::UserDefaults defaults;
  std::shared_ptr<hw::World> world;
  std::unique_ptr<OutputEngine> engine;
  std::unique_ptr<SpeakerStore> store;
  std::unique_ptr<RoomCalibrator> calibrator;
  int pluginSaves = 0;
  std::function<void()> onPluginSave;  // watches each save after it is counted
};

}  // namespace ambio::test
