// The measurement microphone through the PipeWire backend: a sweep played on an interface
// channel and looped back into the microphone is found where it was played.
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/engine/OutputEngine.h"
#include "calibration/microphone/MicRecorder.h"
#include "calibration/microphone/SweepMeasurement.h"
#include "platform/hardware/pipewire/PipeWireFixture.h"
#include "support/SweepRun.h"

namespace ambio::test {
namespace {

class MicrophoneTest : public PipeWireTest {
 protected:
  void TearDown() override {
    recorder.reset();
    engine.reset();
    PipeWireTest::TearDown();
  }
  static int loopback(const std::string& args) {
    return std::system((std::string(AMBIO_TEST_DATA_DIR) + "/pipewire/loopback " + args).c_str());
  }
  void open() {
    engine = std::make_unique<OutputEngine>();
    engine->start("virtual-interface-714", false);
    ASSERT_TRUE(engine->stats().running);
    engine->beginMeasuring();
    recorder = std::make_shared<MicRecorder>(device("virtual-microphone"), 0);
    recorder->start();
    ASSERT_TRUE(backend->waitForLinks(5000));
  }
  SweepCapture measure(SweepMeasurement::Request request) {
    try {
      return runSweep(*engine, recorder, request, [] { QTest::qWait(10); }, 60'000);
    } catch (...) {
      describeGraph();
      throw;
    }
  }

  // What a failed measurement leaves to read: whether each node still runs (ten cycles of each
  // take about 100 ms; one that has stopped never gets there), what the recorder holds, and the
  // links.
  void describeGraph() {
    const auto mic = device("virtual-microphone"), out = device("virtual-interface-714");
    const auto micBefore = backend->cyclesRun(mic), outBefore = backend->cyclesRun(out);
    QElapsedTimer waited;
    waited.start();
    eventually([&] { return backend->cyclesRun(mic) >= micBefore + 10 && backend->cyclesRun(out) >= outBefore + 10; },
               1000);
    const auto stamps = recorder ? recorder->stamps() : MicRecorder::Stamps{};
    std::fprintf(stderr, "cycles in %lld ms: interface %llu, microphone %llu; recorded from %.0f to %.0f\n%s",
                 static_cast<long long>(waited.elapsed()),
                 static_cast<unsigned long long>(backend->cyclesRun(out) - outBefore),
                 static_cast<unsigned long long>(backend->cyclesRun(mic) - micBefore), stamps.base, stamps.written,
                 runOutput("pw-link -l").c_str());
  }

  std::unique_ptr<OutputEngine> engine;
  std::shared_ptr<MicRecorder> recorder;
};

TEST_F(MicrophoneTest, ALoopedBackSweepArrivesWhereItWasPlayed) {
  ASSERT_EQ(loopback("FL FR"), 0);
  open();
  // Channel 2 after a timing reference on channel 1, both looped back by cable: no delay
  // between them. A cycle the graph drops on a loaded machine (an underrun) moves the later
  // sweep by whole cycles; an undisturbed run among three finds it exactly.
  const double cycleMs = 512 * 1000.0 / 48000, sampleMs = 1000.0 / 48000;
  bool exact = false;
  for (int run = 0; run < 3 && !exact; ++run) {
    const auto r = measure({.channel = 2, .lfe = false, .timingReference = 1, .levelDb = -12,
                            .refLevelDb = std::nullopt, .seconds = 1});
    EXPECT_NEAR(std::remainder(r.arrivalMs, cycleMs), 0.0, sampleMs) << r.arrivalMs << " ms";
    EXPECT_GT(r.snrDb, 30);
    exact = std::fabs(r.arrivalMs) <= sampleMs;
  }
  EXPECT_TRUE(exact) << "the looped-back sweep never arrived with its reference";
  // On its own, less the latencies the ports report (none, in this daemon), the sweep arrives on
  // a whole cycle: the interface drives the graph, and what reaches its monitor in a cycle
  // reaches the nodes that follow it in the next.
  const auto alone = measure({.channel = 2, .lfe = false, .timingReference = std::nullopt, .levelDb = -12,
                              .refLevelDb = std::nullopt, .seconds = 1});
  EXPECT_NEAR(alone.arrivalMs - alone.absoluteMs, 0.0, 1e-6) << "the latencies reported";
  EXPECT_NEAR(std::remainder(alone.absoluteMs, cycleMs), 0.0, sampleMs) << alone.absoluteMs << " ms";
  EXPECT_EQ(loopback("--off FL FR"), 0);
}

TEST_F(MicrophoneTest, TimeTranslationAgreesBetweenTheInterfaceAndTheMicrophone) {
  open();
  ASSERT_TRUE(eventually([&] { return backend->cyclesRun(device("virtual-microphone")) > 4; }));
  hw::TimeStamp now;
  ASSERT_EQ(hw::getCurrentTime(device("virtual-interface-714"), now), hw::kNoError);
  hw::TimeStamp onMic;
  onMic.flags = hw::kTimeStampSampleTimeValid;
  ASSERT_EQ(hw::translateTime(device("virtual-microphone"), now, onMic), hw::kNoError);
  // One graph, one clock: the same host time is the same sample time on both.
  EXPECT_NEAR(onMic.sampleTime, now.sampleTime, 2.0);
  hw::TimeStamp back;
  back.flags = hw::kTimeStampHostTimeValid;
  ASSERT_EQ(hw::translateTime(device("virtual-microphone"), onMic, back), hw::kNoError);
  EXPECT_NEAR(static_cast<double>(back.hostTime), static_cast<double>(now.hostTime), 50'000.0);
}

}  // namespace
}  // namespace ambio::test
