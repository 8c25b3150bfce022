// The tap after a suspend. The session manager suspends an output left idle, `pactl suspend-sink`
// suspends any, and so do scripts run when a laptop goes to sleep: the interface or the capture
// sink is suspended and resumed while the application renders. Programs are heard again through
// the application by themselves, at their level.
#include <QProcess>

#include "platform/hardware/pipewire/ProgramRecording.h"
#include "platform/hardware/pipewire/TapFixture.h"

namespace ambio::test {
namespace {

using namespace tapfixture;

class SuspendTest : public TapTest {
 protected:
  void SetUp() override {
    TapTest::SetUp();
    startCapturing(gains(std::vector<float>(12, 1.0f)));
  }
  // Suspends the node and resumes it, as `pactl suspend-sink NAME 1`, then `0`, does. (A capture
  // sink may be gone by the second: the application makes it anew once it is up again.)
  static void suspendAndResume(const std::string& node) {
    EXPECT_EQ(QProcess::execute("pactl", {"suspend-sink", QString::fromStdString(node), "1"}), 0);
    QProcess::execute("pactl", {"suspend-sink", QString::fromStdString(node), "0"});
  }
};

// Suspended while idle, as the session manager does it: a program started afterwards is heard.
TEST_F(SuspendTest, AProgramStartedAfterASuspendIsHeard) {
  for (const std::string& node : {std::string(kInterface), backend->captureSinkName()}) {
    SCOPED_TRACE(node + " suspended and resumed");
    suspendAndResume(node);
    expectTone(playToDefaultAndRecord(dir, kInterface, kPositions, stereoTone(1.5, 0.2), 2, 0), 1.0, 1.0);
  }
}

// A node suspended while a program plays, as a laptop's sleep does it: the program is heard
// again within a second of the resume, at its level, to its end. The capture sink is made anew
// after its suspend and the program moved there; PipeWire 0.3.65 now and then left a program so
// moved stalled on a loaded machine, which the layer mends by moving it once more.
TEST_F(SuspendTest, AProgramPlayingThroughASuspendIsHeardAgainWithinASecond) {
  for (const bool captureSink : {false, true}) {
    SCOPED_TRACE(captureSink ? "capture sink suspended" : "interface suspended");
    std::size_t resumed = 0;
    const auto frames = playToDefaultAndRecord(dir, kInterface, kPositions, stereoTone(5.0, 0.2), 2, 0,
                                               [&](const PortRecorder& recorder) {
                                                 // Two seconds in: the tone has sounded for over one.
                                                 ASSERT_TRUE(eventually([&] { return recorder.framesSoFar() >= 2u * kRate; }, 10000));
                                                 suspendAndResume(captureSink ? backend->captureSinkName() : kInterface);
                                                 resumed = recorder.framesSoFar();
                                               });
    ASSERT_GT(resumed, 0u);
    const long back = firstOnset(
        std::vector<float>(frames.begin() + static_cast<std::ptrdiff_t>(resumed * kPositions.size()), frames.end()),
        static_cast<int>(kPositions.size()), 0.1f);
    EXPECT_GE(back, 0) << "the program was never heard again";
    EXPECT_LE(back, kRate) << "frames from the resume to the program heard again";
    expectTone(frames, 1.0, 1.0, resumed + kRate);
  }
}

// The capture sink suspended while a program plays into it: the application makes the sink anew
// and the program follows the default there; a program started afterwards is heard at its level.
TEST_F(SuspendTest, AfterASuspendOfTheCaptureSinkWhileAProgramPlaysTheNextProgramIsHeard) {
  const QString silence = dir.filePath("silence.wav");
  writeWav(silence.toStdString(), std::vector<float>(static_cast<std::size_t>(8 * kRate) * 2, 0.0f), 2);
  QProcess playing;
  playing.start("pw-play", {"-P", "{ node.name = ambio-test-playing }", silence});
  const std::string sink = backend->captureSinkName();
  ASSERT_TRUE(eventually([&] { return linkedTo("ambio-test-playing:output_FL", sink); })) << runOutput("pw-link -l");
  suspendAndResume(sink);
  // (The daemon's default is not asked: a change of it may be missed, docs/pipewire.md; where the
  // session manager links the program is what it made the default.)
  EXPECT_TRUE(eventually([&] {
    const std::string now = backend->captureSinkName();
    return now != sink && linkedTo("ambio-test-playing:output_FL", now);
  })) << "the program follows the default to the new sink\n" << runOutput("pw-link -l");
  EXPECT_TRUE(eventually([&] { return defaultOutput() == device(kInterface); })) << describeDefaults();
  expectTone(playToDefaultAndRecord(dir, kInterface, kPositions, stereoTone(1.5, 0.2), 2, 0), 1.0, 1.0);
  playing.kill();
  playing.waitForFinished(5000);
}

}  // namespace
}  // namespace ambio::test
