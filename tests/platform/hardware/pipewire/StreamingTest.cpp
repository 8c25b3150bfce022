// System audio through the PipeWire backend: a program playing into the default output is
// tapped by the application's capture sink, rendered through the chains and reaches the
// interface channel by channel, 64 frames later; stopping hands the default back.
#include <sched.h>

#include <QTemporaryDir>
#include <cmath>

#include "audio/engine/OutputEngine.h"
#include "platform/hardware/pipewire/AddedLatency.h"
#include "platform/hardware/pipewire/AudioFiles.h"
#include "platform/hardware/pipewire/ProgramRecording.h"
#include "platform/hardware/pipewire/TapFixture.h"

namespace ambio::test {
namespace {

using namespace tapfixture;

class StreamingTest : public TapTest {
 protected:
  // Returns once the session manager has dealt with everything that happened before the call
  // and the monitor has read every default it wrote meanwhile. WirePlumber handles the graph's
  // events in order: a program started now is linked into the default output only after it has
  // finished with what came before (a sink configured again, a default moved and moved back). A
  // key written to the metadata after that link reaches the monitor after any change it made.
  bool sessionManagerCaughtUp(int mark) {
    const QString wav = dir.filePath("probe.wav");
    writeWav(wav.toStdString(), std::vector<float>(static_cast<std::size_t>(kRate) * 2 * 2, 0.0f), 2);
    QProcess probe;
    probe.start("pw-play", {"-P", "{ node.name = ambio-test-probe }", wav});
    const std::string sink = backend->captureSinkName();
    const bool linked = eventually([&] { return linkedTo("ambio-test-probe:output_FL", sink); });
    probe.kill();
    probe.waitForFinished(5000);
    if (!linked) return false;
    const std::string value = "{\"name\":\"" + std::to_string(mark) + "\"}";
    if (QProcess::execute("pw-metadata", {"-n", "default", "0", "ambio.test.mark", QString::fromStdString(value),
                                          "Spa:String:JSON"}) != 0)
      return false;
    const bool seen = eventually([&] { return daemon.name("ambio.test.mark") == std::to_string(mark); });
    QProcess::execute("pw-metadata", {"-n", "default", "-d", "0", "ambio.test.mark"});
    return seen;
  }
};

TEST_F(StreamingTest, ProgramAudioReachesTheInterfaceThroughTheChainsChannelByChannel) {
  std::vector<float> channelGains(12, 1.0f);
  channelGains[0] = 0.5f;
  channelGains[1] = 2.0f;
  startCapturing(gains(channelGains));

  // The tap holds the default, so a program following it plays into the capture sink.
  EXPECT_EQ(daemonDefaultSink(), backend->captureSinkName());
  const auto frames = playToDefaultAndRecord(dir, kInterface, tapfixture::kPositions, stereoTone(1.5, 0.2), 2, 0);
  expectTone(frames, 0.5, 2.0);
}

// The tap and the render run in blocks of 64 frames within the graph's cycle, and the render
// keeps one block of the tap in its ring (it primes with two and reads the older): the
// application adds 64 frames to what a program plays, whatever the graph's cycle, whether the
// engine started at that cycle or the cycle changed while it ran.
TEST_F(StreamingTest, TheApplicationAddsOneBlockOfLatencyAtEveryCycle) {
  struct Step {
    int quantum;
    bool restart;  // the engine starts afresh at this cycle
  };
  const Step steps[] = {{64, true}, {128, false}, {256, false}, {512, false}, {1024, false},
                        {2048, false}, {2048, true}, {64, false}, {512, true}};
  // A data thread without real-time scheduling misses whole stretches of 64-frame cycles on a
  // loaded machine, tap and all: then there is nothing to measure.
  {
    OutputEngine probe;
    probe.start(kInterface, false);
    const int policy = backend->dataThreadScheduling().policy & ~SCHED_RESET_ON_FORK;
    if (policy != SCHED_FIFO && policy != SCHED_RR) GTEST_SKIP() << "the data thread got no real-time scheduling";
  }
  for (const auto& step : steps) {
    SCOPED_TRACE("cycle " + std::to_string(step.quantum) + (step.restart ? ", engine started at it" : ", changed while running"));
    ASSERT_EQ(std::system(("pw-metadata -n settings 0 clock.force-quantum " + std::to_string(step.quantum) + " > /dev/null").c_str()), 0);
    if (step.restart) {
      engine.reset();
      startCapturing(gains(std::vector<float>(12, 1.0f)));
    }
    const hw::ObjectID interface = device(kInterface);
    ASSERT_TRUE(eventually([&] { return backend->nodeCounters(interface).lastFrames == static_cast<std::uint32_t>(step.quantum); }))
        << "the graph runs " << backend->nodeCounters(interface).lastFrames << "-frame cycles";
    const auto added = addedlatency::measure(dir, backend->captureSinkName(), QString::number(step.quantum) + (step.restart ? "s" : "c"));
    ASSERT_TRUE(added.has_value());
    const auto ring = engine->ringPositions();
    const auto counters = backend->nodeCounters(interface);
    EXPECT_EQ(*added, 64) << "capture ring: written " << ring.capW << ", read " << ring.capR << "; the node ran "
                          << counters.cycles << " cycles, missed " << counters.missedFrames << " frames, saw "
                          << counters.repeats << " cycles again";
  }
  ASSERT_EQ(std::system("pw-metadata -n settings 0 clock.force-quantum 0 > /dev/null"), 0);
}

TEST_F(StreamingTest, StoppingHandsTheDefaultOutputBack) {
  ASSERT_TRUE(eventually([&] { return daemonDefaultSink() == "system-output"; })) << daemonDefaultSink();
  startCapturing(gains(std::vector<float>(12, 1.0f)));
  engine->stop();
  EXPECT_TRUE(eventually([&] { return daemonDefaultSink() == "system-output"; })) << daemonDefaultSink();
  // Quitting while capturing hands it back too.
  startCapturing(gains(std::vector<float>(12, 1.0f)));
  engine.reset();
  disconnect();
  EXPECT_TRUE(eventually([&] { return daemonDefaultSink() == "system-output"; })) << daemonDefaultSink();
}

// Turned on again after a restart, the tap's sink comes back under the same name, whose volume
// the session manager remembers: the default still moves to it once, and stays there.
TEST_F(StreamingTest, TheDefaultMovesToTheTapOnceEachTimeItIsTurnedOn) {
  std::vector<std::string> names;
  for (int run = 0; run < 2; ++run) {
    if (run > 0) {  // the application started again
      engine.reset();
      hw::HardwareBackend::install(nullptr);
      backend = hw::pipewire::PipeWireHardware::connect();
      ASSERT_NE(backend, nullptr);
      hw::HardwareBackend::install(backend);
    }
    const std::size_t before = daemon.history("default.audio.sink").size();
    startCapturing(gains(std::vector<float>(12, 1.0f)));
    ASSERT_TRUE(sessionManagerCaughtUp(run)) << runOutput("pw-link -l");
    const auto history = daemon.history("default.audio.sink");
    const std::vector<std::string> moves(history.begin() + static_cast<std::ptrdiff_t>(before), history.end());
    EXPECT_EQ(moves, std::vector<std::string>{backend->captureSinkName()}) << "run " << run + 1;
    names.push_back(backend->captureSinkName());
    engine->stop();
    ASSERT_TRUE(eventually([&] { return daemonDefaultSink() == "system-output"; })) << daemonDefaultSink();
  }
  EXPECT_EQ(names.front(), names.back()) << "the sink comes back under the same name";
}

TEST_F(StreamingTest, TheLayerReportsTheDefaultOutputHandedBack) {
  startCapturing(gains(std::vector<float>(12, 1.0f)));
  engine->stop();
  ASSERT_TRUE(eventually([&] { return daemonDefaultSink() == "system-output"; })) << daemonDefaultSink();
  EXPECT_TRUE(eventually([&] { return defaultOutput() == device("system-output"); })) << describeDefaults();
}

}  // namespace
}  // namespace ambio::test
