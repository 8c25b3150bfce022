#pragma once
// Whole calibration jobs in a simulated 5.1 room (tests/rigs/calibration-51.json): the virtual
// hardware runs by hand on a manual clock, the output engine plays on "iface", and the store
// holds a 5.1 configuration with every speaker on its own channel. The test plays the user:
// it confirms microphone points and takes the level decision.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "audio/engine/ChainBuilder.h"
#include "calibration/microphone/MicRecorder.h"
#include "calibration/signal/MeasureDSP.h"
#include "support/CalibrationBench.h"
#include "support/LayoutOnOutputs.h"

namespace ambio::test {

using Phase = RoomCalibrator::Phase;

constexpr double kMetresPerMs = 0.343;

// What calibration-51.json simulates, for the speakers other than the subwoofer.
struct Truth {
  Speaker speaker;
  double distanceM;
  double gainDb;
  bool inverted;
  double fitToleranceDb;  // how close the corrected response comes to the target
};
inline const Truth kMains[] = {
    {Speaker::L, 3.0, 0.0, false, 1.5},  {Speaker::R, 3.1, -1.5, false, 1.5}, {Speaker::C, 2.8, 2.0, false, 1.5},
    {Speaker::Ls, 2.2, -3.0, false, 1.5}, {Speaker::Rs, 2.4, -2.5, true, 1.5},
};
// The farthest and the quietest of them: delays and trims are reckoned from these.
constexpr double kLatestM = 3.1;
constexpr double kQuietestDb = -3.0;

inline hw::Rig roomRig() { return hw::Rig::fromFile(std::string(AMBIO_TEST_DATA_DIR) + "/rigs/calibration-51.json"); }

// The simulated speaker on a channel.
inline hw::Rig::Speaker& roomSpeaker(hw::Rig& rig, Speaker speaker) {
  for (auto& s : rig.room->speakers)
    if (s.channel == static_cast<int>(speaker) + 1 && static_cast<int>(speaker) < 6) return s;
  throw std::runtime_error("no such speaker in the room");
}

class RoomRun : public CalibrationBench {
 public:
  // Installs the room with the microphone on `micUID` ("iface": the interface's own input).
  void installRoom(hw::Rig rig, const std::string& micUID, int positions = 3) {
    rig.room->microphone = micUID;
    setUpBench(std::move(rig), {.config = layoutOnOutputs("iface", SpeakerLayout::s51), .micUID = micUID,
                                .positions = positions});
  }

  // Runs the hardware 20 ms of host time a step, each step followed by the event loop settling
  // (HandRun.h); false when `done` never held within `hostSeconds`. `act` plays the user at each
  // step.
  bool pumpUntil(const std::function<bool()>& done, double hostSeconds = 300, const std::function<void()>& act = {}) {
    return runUntil(done, hostSeconds, Clock::fromMilliseconds(20), act);
  }

  bool pumpFor(double hostSeconds) { return !pumpUntil([] { return false; }, hostSeconds); }
  bool waitingAt1() const { return calibrator->phase() == Phase::waitingForPosition(1); }

  // The user confirms every point and goes on after the level pass.
  void playTheUser() {
    if (onStep) onStep();
    const auto kind = calibrator->phase().kind();
    if (kind == Phase::Kind::waitingForPosition) calibrator->confirmPosition();
    if (kind == Phase::Kind::levels) calibrator->chooseLevels(RoomCalibrator::LevelChoice::proceed);
  }

  // A whole run from start to its results (or its end on an error), bounded by real time.
  bool runCalibration(double realSeconds = 600) {
    calibrator->start();
    QElapsedTimer real;
    real.start();
    while (true) {
      const auto kind = calibrator->phase().kind();
      if (kind == Phase::Kind::results || (kind == Phase::Kind::setup && !calibrator->busy())) return true;
      if (real.elapsed() > realSeconds * 1000) return false;
      playTheUser();
      step(*world, Clock::fromMilliseconds(20));
    }
  }

  const RoomCalibrator::SpeakerResult& result(Speaker speaker) const {
    for (const auto& r : calibrator->results())
      if (r.speaker == speaker) return r;
    throw std::runtime_error("no result for the speaker");
  }

  // The coordinator's part after a configuration change: the chain of the stored configuration.
  void installChain() { engine->setChain(ChainBuilder::build(*store->config(), {}, 6)); }

  // `seconds` of what the microphone hears, after `settleSeconds`.
  std::vector<float> listen(double settleSeconds, double seconds) {
    MicRecorder recorder(world->deviceID(world->rig().room->microphone), 0);
    recorder.start();
    world->runFor(Clock::fromSeconds(settleSeconds));
    const double from = recorder.stamps().written;
    const auto count = static_cast<std::int64_t>(seconds * MeasureDSP::kSampleRate);
    world->runFor(Clock::fromSeconds(seconds + 0.1));
    return recorder.read(from, count).value_or(std::vector<float>{});
  }

  std::function<void()> onStep;  // watches the run at every step
};

}  // namespace ambio::test
