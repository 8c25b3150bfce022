// A whole 3-point calibration of the built-in studio on paced hardware, as the application runs
// it: the interface and the microphone on threads of their own at the pace of the real clock,
// the calibrator waiting in real time. Every sweep must be heard, however busy the machine.
// A calibration takes two minutes or more, so this is a measurement run by hand, not by ctest:
// `scripts/stress-tests -n 3 -c tests/calibration/calibration_paced` beside busy loops, or
// AMBIO_PACED_RUNS=N for N calibrations in one process (docs/virtual-hardware.md gives the
// figures); each one's captures and the hardware's counters go to the standard error.
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/CalibrationBench.h"
#include "support/LayoutOnOutputs.h"

namespace ambio::test {
namespace {

using Phase = RoomCalibrator::Phase;

constexpr const char* kInterface = "studio-interface-1612";
constexpr const char* kMicrophone = "usb-measurement-mic-0001";

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

class PacedStudio : public CalibrationBench {
 protected:
  bool kindIs(Phase::Kind kind) const { return calibrator->phase().kind() == kind; }

  // One calibration from start to results, the user confirming every point and the levels.
  bool calibrate() {
    setUpBench(hw::Rig::defaultRig(), {.interface = kInterface,
                                       .config = layoutOnOutputs(kInterface, SpeakerLayout::s51),
                                       .micUID = kMicrophone,
                                       .countdownSec = 0,
                                       .positions = 3,
                                       .paced = true});
    calibrator->start();
    return QTest::qWaitFor(
        [&] {
          if (kindIs(Phase::Kind::waitingForPosition)) calibrator->confirmPosition();
          if (kindIs(Phase::Kind::levels)) calibrator->chooseLevels(RoomCalibrator::LevelChoice::proceed);
          return kindIs(Phase::Kind::results) || (kindIs(Phase::Kind::setup) && !calibrator->busy());
        },
        600'000);
  }

  // Every capture's signal-to-noise ratio and arrival by point, and how the devices kept time.
  void report(int run) const {
    std::fprintf(stderr, "run %d (load %s):", run, loadAverage().c_str());
    for (const auto& [speaker, captures] : calibrator->captures()) {
      std::fprintf(stderr, " %s", speaker.rawValue().toStdString().c_str());
      for (const auto& c : captures) std::fprintf(stderr, " %.1f dB/%.3f ms", c.snrDb, c.absoluteMs);
    }
    std::fprintf(stderr, "\n");
    for (const char* uid : {kInterface, kMicrophone}) {
      const auto c = world->cycleCounters(world->deviceID(uid));
      std::fprintf(stderr, "  %s: %llu cycles, %llu late (latest %.1f ms), %llu waits for the room (longest %.1f ms)\n",
                   uid, static_cast<unsigned long long>(c.cycles), static_cast<unsigned long long>(c.late),
                   static_cast<double>(c.latestNs) / 1e6, static_cast<unsigned long long>(c.roomWaits),
                   static_cast<double>(c.longestRoomWaitNs) / 1e6);
    }
  }
};

// The microphone stays where it is, so each speaker's three captures must agree: a sweep
// damaged by a lost stretch (silence heard in place of what was played, or a cycle dropped)
// loses tens of decibels of signal-to-noise ratio, or moves its arrival.
TEST_F(PacedStudio, EverySweepOfAThreePointCalibrationIsHeardWhole) {
  const char* asked = std::getenv("AMBIO_PACED_RUNS");
  const int runs = asked ? std::max(1, std::atoi(asked)) : 1;
  int failed = 0;
  for (int run = 1; run <= runs; ++run) {
    SCOPED_TRACE("calibration " + std::to_string(run));
    const bool ended = calibrate();
    report(run);
    const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    EXPECT_TRUE(ended) << "the calibration did not end";
    EXPECT_TRUE(kindIs(Phase::Kind::results)) << calibrator->error().value_or(QString()).toStdString();
    EXPECT_TRUE(calibrator->failed().empty()) << calibrator->failed().size() << " speakers not heard";
    EXPECT_EQ(calibrator->captures().size(), 6u);
    for (const auto& [speaker, captures] : calibrator->captures()) {
      EXPECT_EQ(captures.size(), 3u) << speaker.rawValue().toStdString();
      for (const auto& c : captures) {
        EXPECT_NEAR(c.snrDb, captures.front().snrDb, 2.0) << speaker.rawValue().toStdString();
        EXPECT_NEAR(c.absoluteMs, captures.front().absoluteMs, 0.05) << speaker.rawValue().toStdString();
      }
    }
    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > failuresBefore)
      ++failed;
    TearDown();
  }
  std::fprintf(stderr, "%d of %d calibrations lost or damaged a sweep\n", failed, runs);
}

}  // namespace
}  // namespace ambio::test
