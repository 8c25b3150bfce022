#pragma once
// A calibration on the virtual hardware's built-in studio: the 16-output interface plays a 5.1
// configuration on its first six outputs, the USB measurement microphone listens, the hardware
// runs by hand on a manual clock. The test plays the user; the wizard's steps watch the engine.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <memory>

#include "audio/engine/OutputEngine.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "platform/hardware/virtual/Rig.h"
#include "platform/hardware/virtual/World.h"
#include "platform/time/Clock.h"
#include "shell/UiTest.h"
#include "support/HandRun.h"

namespace ambio::test {

namespace hw = platform::hw;
using platform::Clock;
using Phase = RoomCalibrator::Phase;

inline const char* kInterface = "studio-interface-1612";
inline const char* kMicrophone = "usb-measurement-mic-0001";
inline const Speaker kFiveOne[] = {Speaker::L, Speaker::R, Speaker::C, Speaker::LFE, Speaker::Ls, Speaker::Rs};

class StudioRun : public ::testing::Test {
 public:
  // `faults` are added to the studio's rig (a dead channel, a microphone that stops…).
  void install(int positions, std::optional<int> countdownSec, bool withConfig = true,
               std::vector<hw::Rig::Fault> faults = {}) {
    uitest::installLook();
    Clock::setManual(true);
    hw::World::Options options;
    options.manual = true;
    hw::Rig rig = hw::Rig::defaultRig();
    rig.faults.insert(rig.faults.end(), faults.begin(), faults.end());
    world = hw::World::install(std::move(rig), options);
    engine = std::make_unique<OutputEngine>();
    engine->start(kInterface, false);
    store = std::make_unique<SpeakerStore>(defaults);
    if (withConfig) {
      SpeakerConfig config;
      config.deviceUID = kInterface;
      config.layout = SpeakerLayout::s51;
      for (int i = 0; i < 6; ++i) config.settings[kFiveOne[i]].channel = i + 1;
      store->setConfig(config);
    }
    RoomCalibrator::Settings s;
    s.micUID = kMicrophone;
    s.countdownSec = countdownSec;
    s.positions = positions;
    s.save(defaults);
    calibrator = std::make_unique<RoomCalibrator>(*engine, *store, [] {}, defaults);
  }

  void TearDown() override {
    calibrator.reset();
    engine.reset();
    store.reset();
    world.reset();
    hw::World::setCurrent(nullptr);
    Clock::reset();
  }

  // Runs the hardware 20 ms at a time, each step followed by the event loop settling (HandRun.h),
  // until `done` holds; false after `realSeconds` of real time.
  bool pumpUntil(const std::function<bool()>& done, double realSeconds = 240, const std::function<void()>& act = {}) {
    QElapsedTimer real;
    real.start();
    while (!done()) {
      if (real.elapsed() > realSeconds * 1000) return false;
      if (act) act();
      step(*world, Clock::fromMilliseconds(20), done);
    }
    return true;
  }
  // Lets the engine's change signals reach the views (they go out one turn after a change).
  static void deliver() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  bool phaseIs(const Phase& phase) const { return calibrator->phase() == phase; }
  bool kindIs(Phase::Kind kind) const { return calibrator->phase().kind() == kind; }

  platform::UserDefaults defaults;
  std::shared_ptr<hw::World> world;
  std::unique_ptr<OutputEngine> engine;
  std::unique_ptr<SpeakerStore> store;
  std::unique_ptr<RoomCalibrator> calibrator;
};

}  // namespace ambio::test
