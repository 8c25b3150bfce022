#pragma once
// A calibration on the virtual hardware's built-in studio: the 16-output interface plays a 5.1
// configuration on its first six outputs, the USB measurement microphone listens, the hardware
// runs by hand on a manual clock. The test plays the user; the wizard's steps watch the engine.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "shell/UiTest.h"
#include "support/CalibrationBench.h"
#include "support/LayoutOnOutputs.h"

namespace ambio::test {

using Phase = RoomCalibrator::Phase;

inline const char* kInterface = "studio-interface-1612";
inline const char* kMicrophone = "usb-measurement-mic-0001";

class StudioRun : public CalibrationBench {
 public:
  // `faults` are added to the studio's rig (a dead channel, a microphone that stops…).
  void install(int positions, std::optional<int> countdownSec, bool withConfig = true,
               std::vector<hw::Rig::Fault> faults = {}) {
    uitest::installLook();
    hw::Rig rig = hw::Rig::defaultRig();
    rig.faults.insert(rig.faults.end(), faults.begin(), faults.end());
    std::optional<SpeakerConfig> config;
    if (withConfig) config = layoutOnOutputs(kInterface, SpeakerLayout::s51);
    setUpBench(std::move(rig), {.interface = kInterface,
                                .config = std::move(config),
                                .micUID = kMicrophone,
                                .countdownSec = countdownSec,
                                .positions = positions});
  }

  // Runs the hardware 20 ms at a time, each step followed by the event loop settling (HandRun.h),
  // until `done` holds; false after `realSeconds` of real time.
  bool pumpUntil(const std::function<bool()>& done, double realSeconds = 240, const std::function<void()>& act = {}) {
    return stepUntil(*world, done, realSeconds, Clock::fromMilliseconds(20), act);
  }
  // Lets the engine's change signals reach the views (they go out one turn after a change).
  static void deliver() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  bool phaseIs(const Phase& phase) const { return calibrator->phase() == phase; }
  bool kindIs(Phase::Kind kind) const { return calibrator->phase().kind() == kind; }
};

}  // namespace ambio::test
