// Whole calibrations through a room built inside the test daemon: PipeWire's filter-chain
// (tests/pipewire/room.conf) carries the interface's first two channels to the microphone, the
// left straight, the right 96 samples later and 6 dB lower, both through a known peaking band.
// Run after run, at 2048-, 512- and 1024-frame cycles in turn, with the engine and the room
// started afresh now and then (so the graph orders the nodes anew), every delay must come out
// within one sample and every level within 0.1 dB.
//
// In `make test` it runs as many calibrations as fit in a minute (at least three);
// AMBIO_ROOM_RUNS=N runs N (docs/pipewire-room-runs.sh runs 100).
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "audio/engine/OutputEngine.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "calibration/signal/MeasureDSP.h"
#include "platform/hardware/pipewire/AddedLatency.h"
#include "platform/hardware/pipewire/PipeWireFixture.h"
#include "support/LayoutOnOutputs.h"

namespace ambio::test {
namespace {

using Phase = RoomCalibrator::Phase;

// What tests/pipewire/room.conf does.
constexpr double kRightDelaySamples = 96;
constexpr double kRightGainDb = -6;
constexpr double kPeakHz = 1000, kPeakQ = 1, kPeakDb = 6;
constexpr double kSampleMs = 1000.0 / 48000;

// The room's response on the grid, as the calibration reads one (0.5 s of impulse response from
// 1 ms before its arrival): the peaking band (the cookbook's formula, as PipeWire's builtin
// filter computes it) and the channel's gain.
std::vector<double> truth(double gainDb) {
  const double a = std::pow(10, kPeakDb / 40), w0 = 2 * M_PI * kPeakHz / 48000, alpha = std::sin(w0) / (2 * kPeakQ);
  const double a0 = 1 + alpha / a;
  const double b0 = (1 + alpha * a) / a0, b1 = -2 * std::cos(w0) / a0, b2 = (1 - alpha * a) / a0;
  const double a1 = -2 * std::cos(w0) / a0, a2 = (1 - alpha / a) / a0;
  std::vector<float> ir(48000, 0.0f);
  const std::size_t at = 1000;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (std::size_t i = at; i < ir.size(); ++i) {
    const double x = i == at ? std::pow(10, gainDb / 20) : 0.0;
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    ir[i] = static_cast<float>(y);
  }
  return MeasureDSP::response(ir, static_cast<std::ptrdiff_t>(at), 0.5);
}

class LoopbackRoomTest : public PipeWireTest {
 protected:
  void TearDown() override {
    calibrator.reset();
    engine.reset();
    stopRoom();
    PipeWireTest::TearDown();
  }

  void startRoom() {
    stopRoom();
    room = std::make_unique<QProcess>();
    room->start("pipewire", {"-c", QString(AMBIO_TEST_DATA_DIR) + "/pipewire/room.conf"});
    ASSERT_TRUE(addedlatency::link("virtual-interface-714:monitor_FL", "ambio-test-room.in:input_FL"));
    ASSERT_TRUE(addedlatency::link("virtual-interface-714:monitor_FR", "ambio-test-room.in:input_FR"));
    ASSERT_TRUE(addedlatency::link("ambio-test-room.out:output_MONO", "virtual-microphone:input_MONO"));
  }
  void stopRoom() {
    if (!room) return;
    room->terminate();
    room->waitForFinished(5000);
    room.reset();
  }

  void startEngine() {
    calibrator.reset();
    engine = std::make_unique<OutputEngine>();
    engine->start("virtual-interface-714", true);  // with system audio, as the application runs
    ASSERT_TRUE(engine->stats().running);
  }

  // The frames the application's nodes missed and the cycles they saw twice (each leaves a gap
  // or a repeated block in what they play or record): the interface's during the calibration,
  // the microphone's while its node lived (it goes with the recorder). A cycle finished late
  // loses nothing here: the daemon's sinks wait for it.
  struct Disturbances {
    std::uint64_t interface = 0, microphone = 0;
    bool any() const { return interface + microphone > 0; }
  };
  static std::uint64_t disturbances(const hw::pipewire::PipeWireDuplexNode::Counters& c) {
    return c.missedFrames + c.repeats;
  }

  // One calibration from its start to its results; false when it never got there.
  bool calibrate(Disturbances& seen) {
    const std::uint64_t interfaceBefore = disturbances(backend->nodeCounters(device("virtual-interface-714")));
    store = std::make_unique<SpeakerStore>(defaults);
    store->setConfig(layoutOnOutputs("virtual-interface-714", SpeakerLayout::stereo));
    RoomCalibrator::Settings settings;
    settings.micUID = "virtual-microphone";
    settings.countdownSec = 0;
    settings.positions = 1;
    settings.save(defaults);
    calibrator = std::make_unique<RoomCalibrator>(*engine, *store, [] {}, defaults);
    calibrator->start();
    // Answers the wizard's questions as they come, until the results (or a failure) are there.
    bool finished = false;
    const bool ended = eventually(
        [&] {
          const auto kind = calibrator->phase().kind();
          seen.interface = disturbances(backend->nodeCounters(device("virtual-interface-714"))) - interfaceBefore;
          seen.microphone = std::max(seen.microphone, disturbances(backend->nodeCounters(device("virtual-microphone"))));
          if (kind == Phase::Kind::results) return finished = true;
          if (kind == Phase::Kind::setup && !calibrator->busy()) return true;
          if (kind == Phase::Kind::waitingForPosition) calibrator->confirmPosition();
          if (kind == Phase::Kind::levels) calibrator->chooseLevels(RoomCalibrator::LevelChoice::proceed);
          return false;
        },
        120'000);
    return ended && finished;
  }

  const RoomCalibrator::SpeakerResult* result(Speaker speaker) const {
    for (const auto& r : calibrator->results())
      if (r.speaker == speaker) return &r;
    return nullptr;
  }

  platform::UserDefaults defaults;
  std::unique_ptr<QProcess> room;
  std::unique_ptr<OutputEngine> engine;
  std::unique_ptr<SpeakerStore> store;
  std::unique_ptr<RoomCalibrator> calibrator;
};

// A cycle the machine fails to run in time (an overloaded machine wakes even a real-time thread
// tens of milliseconds late now and then) leaves a gap in the sweep it falls in: that sweep's
// response is damaged in the band it was sweeping, as on any computer, but its timing is not.
// So every calibration's delays are judged, and the levels of every calibration in which no node
// of the application missed a cycle or ran one twice; the calibrations not judged for their
// levels are counted, and at least one must be judged.
TEST_F(LoopbackRoomTest, EveryCalibrationFindsTheRoomsDelaysAndLevels) {
  const char* asked = std::getenv("AMBIO_ROOM_RUNS");
  const int runs = asked ? std::atoi(asked) : 0;
  const int quanta[] = {2048, 512, 1024};
  const auto& grid = MeasureDSP::grid();
  struct Truth {
    Speaker speaker;
    std::vector<double> response;
  };
  const Truth truths[] = {{Speaker::L, truth(0)}, {Speaker::R, truth(kRightGainDb)}};

  QElapsedTimer elapsed;
  elapsed.start();
  int run = 0, judged = 0;
  // By default a minute's worth, at least one calibration at each cycle, and more (up to ten)
  // while none could be judged for its levels.
  const auto more = [&] {
    if (runs > 0) return run < runs;
    return run < 3 || elapsed.elapsed() < 60'000 || (judged == 0 && run < 10);
  };
  for (; more(); ++run) {
    const int quantum = quanta[run % 3];
    SCOPED_TRACE("calibration " + std::to_string(run + 1) + " at " + std::to_string(quantum) + "-frame cycles");
    ASSERT_EQ(std::system(("pw-metadata -n settings 0 clock.force-quantum " + std::to_string(quantum) + " > /dev/null").c_str()), 0);
    // The graph orders its nodes anew when they come and go: the room every fourth run, the
    // engine (and with it the interface's node) every second one.
    if (run % 4 == 0) startRoom();
    if (run % 2 == 0) startEngine();
    // The graph's change of cycle is over before the calibration starts (the nodes see it as
    // cycles run without them).
    const auto atQuantum = [&] {
      const auto c = backend->nodeCounters(device("virtual-interface-714"));
      return c.lastFrames == static_cast<std::uint32_t>(quantum) ? c.cycles : 0;
    };
    ASSERT_TRUE(eventually([&] { return atQuantum() > 0; }));
    // Three cycles run at it after the first: the cycles the graph ran without the nodes meanwhile
    // are behind them.
    const std::uint64_t first = atQuantum();
    ASSERT_TRUE(eventually([&] { return atQuantum() >= first + 3; }));
    Disturbances seen;
    ASSERT_TRUE(calibrate(seen)) << (calibrator->error() ? calibrator->error()->toStdString() : "no results in two minutes");
    ASSERT_FALSE(calibrator->error()) << calibrator->error()->toStdString();

    const auto* left = result(Speaker::L);
    const auto* right = result(Speaker::R);
    ASSERT_TRUE(left && right && left->ok && right->ok);
    // Delays: the right arrives 96 samples after the left, timed against the left as reference.
    ASSERT_TRUE(right->arrivalMs.has_value());
    EXPECT_NEAR(*right->arrivalMs, kRightDelaySamples * kSampleMs, kSampleMs) << "the right speaker's arrival";
    EXPECT_NEAR(left->delayMs.value_or(-1), 2.0, 1e-9);
    EXPECT_NEAR(right->delayMs.value_or(-1), 0.0, 1e-9);
    // Every sweep of every calibration arrives when it was played, plus the one graph cycle of
    // the daemon's loop (docs/pipewire.md): the time translation never moves.
    for (const auto& [speaker, captures] : calibrator->captures())
      for (const auto& capture : captures) {
        const double own = capture.absoluteMs - (speaker == Speaker::R ? kRightDelaySamples * kSampleMs : 0.0);
        EXPECT_NEAR(own, quantum * kSampleMs, kSampleMs) << speaker.rawValue().toStdString() << "'s own arrival";
      }
    if (seen.any()) {
      std::fprintf(stderr, "calibration %d: levels not judged, cycles disturbed (interface %llu, microphone %llu)\n",
                   run + 1, static_cast<unsigned long long>(seen.interface), static_cast<unsigned long long>(seen.microphone));
      continue;
    }
    ++judged;
    // Levels: the measured responses, point by point from 30 Hz to 16 kHz, peaking band and gain.
    for (const auto& t : truths) {
      const auto* r = result(t.speaker);
      ASSERT_EQ(r->measured.size(), grid.size());
      double worst = 0, at = 0;
      for (std::size_t i = 0; i < grid.size(); ++i) {
        if (grid[i] < 30 || grid[i] > 16000) continue;
        const double error = std::fabs(r->measured[i] - t.response[i]);
        if (error > worst) worst = error, at = grid[i];
      }
      EXPECT_LE(worst, 0.1) << t.speaker.rawValue().toStdString() << " is " << worst << " dB off at " << at << " Hz";
    }
    EXPECT_EQ(left->trimDb, -6.0);
    EXPECT_EQ(right->trimDb, 0.0);
    if (HasFailure()) break;
  }
  ASSERT_EQ(std::system("pw-metadata -n settings 0 clock.force-quantum 0 > /dev/null"), 0);
  std::fprintf(stderr, "%d calibrations in %.0f s, %d judged for their levels\n", run, static_cast<double>(elapsed.elapsed()) / 1000,
               judged);
  EXPECT_GE(judged, 1) << "no calibration ran undisturbed";
}

}  // namespace
}  // namespace ambio::test
