#pragma once
// A calibrator on a simulated room: the virtual hardware runs by hand on a manual clock, the
// output engine plays on "iface" and the store holds a 5.1 configuration with L, R, C and LFE
// on channels 1 to 4. pumpUntil runs the hardware and the event loop until a condition holds.
#include <QTest>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/CalibrationBench.h"

namespace ambio::test {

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

class CalibratorTest : public CalibrationBench {
 public:
  void SetUp() override { install("calibrator-room.json"); }

  void install(const std::string& rig, bool startEngine = true) { install(rigFile(rig), startEngine); }
  static hw::Rig rigFile(const std::string& name) {
    return hw::Rig::fromFile(std::string(AMBIO_TEST_DATA_DIR) + "/rigs/" + name);
  }
  void install(hw::Rig rig, bool startEngine = true) {
    setUpBench(std::move(rig), {.startEngine = startEngine, .config = fiveOne(), .micUID = "mic-usb"});
  }

  // Runs 10 ms of hardware at a time, each step followed by the event loop settling (HandRun.h);
  // false when `done` never held.
  bool pumpUntil(const std::function<bool()>& done, double hostSeconds = 30) {
    return runUntil(done, hostSeconds, Clock::fromMilliseconds(10));
  }
  bool pumpFor(double hostSeconds) {
    pumpUntil([] { return false; }, hostSeconds);
    return true;
  }
  bool waitingAt(int point) const { return calibrator->phase() == RoomCalibrator::Phase::waitingForPosition(point); }
  bool idle() const { return !calibrator->busy(); }
};

}  // namespace ambio::test
