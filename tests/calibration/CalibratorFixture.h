#pragma once
// A calibrator on a simulated room: the virtual hardware runs by hand on a manual clock, the
// output engine plays on "iface" and the store holds a 5.1 configuration with L, R, C and LFE
// on channels 1 to 4. pumpUntil runs the hardware and the event loop until a condition holds.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <memory>

#include "audio/engine/OutputEngine.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "platform/hardware/virtual/World.h"
#include "platform/time/Clock.h"
#include "support/HandRun.h"

namespace ambio::test {

namespace hw = platform::hw;
using platform::Clock;

// A level table as the level pass gives it for these band levels (every row usable), shown on
// the levels step.
inline void showLevelTable(RoomCalibrator& cal, const std::vector<std::pair<Speaker, double>>& sensitivities,
                           bool checked = false) {
  std::vector<RoomCalibrator::LevelResult> rows;
  for (const auto& [speaker, sensDb] : sensitivities) rows.push_back({.speaker = speaker, .ok = true, .sensDb = sensDb});
  cal.levelAssistant().show(LevelAssistant::matched(std::move(rows), cal.settings().lfeOffset(), {}), checked);
  cal.progress().phase.set(RoomCalibrator::Phase::levels());
  cal.progress().stage.set(RoomCalibrator::Stage::level);
}

// A subwoofer alignment's result shown on its step.
inline void showSubResult(RoomCalibrator& cal, std::optional<SubAlign::Result> result, bool useAlt) {
  cal.subAlignment().setResult(std::move(result));
  cal.subAlignment().setUseAlt(useAlt);
  cal.progress().stage.set(RoomCalibrator::Stage::sub);
  cal.progress().phase.set(RoomCalibrator::Phase::subResults());
}

inline SpeakerConfig fiveOne() {
  SpeakerConfig c;
  c.deviceUID = "iface";
  c.layout = SpeakerLayout::s51;
  c.settings[Speaker::L].channel = 1;
  c.settings[Speaker::R].channel = 2;
  c.settings[Speaker::C].channel = 3;
  c.settings[Speaker::LFE].channel = 4;
  return c;
}

class CalibratorTest : public ::testing::Test {
 public:
  void SetUp() override { install("calibrator-room.json"); }

  void install(const std::string& rig, bool startEngine = true) { install(rigFile(rig), startEngine); }
  static hw::Rig rigFile(const std::string& name) {
    return hw::Rig::fromFile(std::string(AMBIO_TEST_DATA_DIR) + "/rigs/" + name);
  }
  void install(hw::Rig rig, bool startEngine = true) {
    calibrator.reset();
    engine.reset();
    Clock::setManual(true);
    hw::World::Options options;
    options.manual = true;
    world = hw::World::install(std::move(rig), options);
    engine = std::make_unique<OutputEngine>();
    if (startEngine) engine->start("iface", false);
    store = std::make_unique<SpeakerStore>(defaults);
    store->setConfig(fiveOne());
    RoomCalibrator::Settings s;
    s.micUID = "mic-usb";
    s.countdownSec = 0;
    s.positions = 1;
    s.save(defaults);
    makeCalibrator();
  }
  void makeCalibrator() {
    calibrator.reset();
    calibrator = std::make_unique<RoomCalibrator>(*engine, *store, [this] { ++pluginSaves; }, defaults);
  }
  void TearDown() override {
    calibrator.reset();
    engine.reset();
    store.reset();
    world.reset();
    hw::World::setCurrent(nullptr);
    Clock::reset();
  }

  // Runs 10 ms of hardware at a time, each step followed by the event loop settling (HandRun.h);
  // false when `done` never held.
  bool pumpUntil(const std::function<bool()>& done, double hostSeconds = 30) {
    const auto end = Clock::nowNs() + Clock::fromSeconds(hostSeconds);
    while (!done()) {
      if (Clock::nowNs() >= end) return false;
      step(*world, Clock::fromMilliseconds(10), done);
    }
    return true;
  }
  bool pumpFor(double hostSeconds) {
    pumpUntil([] { return false; }, hostSeconds);
    return true;
  }
  bool waitingAt(int point) const { return calibrator->phase() == RoomCalibrator::Phase::waitingForPosition(point); }
  bool idle() const { return !calibrator->busy(); }

  platform::UserDefaults defaults;
  std::shared_ptr<hw::World> world;
  std::unique_ptr<OutputEngine> engine;
  std::unique_ptr<SpeakerStore> store;
  std::unique_ptr<RoomCalibrator> calibrator;
  int pluginSaves = 0;
};

}  // namespace ambio::test
