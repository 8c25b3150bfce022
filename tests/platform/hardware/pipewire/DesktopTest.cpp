// The tap as a desktop user meets it: while the capture sink is the default output, the desktop's
// volume slider, volume keys and mute act on it, and so on what programs play through the
// application; the default output follows the desktop's choice.
#include <QProcess>

#include "audio/devices/HAL.h"

#include "platform/hardware/pipewire/ProgramRecording.h"
#include "platform/hardware/pipewire/TapFixture.h"

namespace ambio::test {
namespace {

using namespace tapfixture;

class DesktopTest : public TapTest {
 protected:
  void TearDown() override {
    if (!otherModule.empty()) runOutput("pactl unload-module " + otherModule);
    TapTest::TearDown();
  }
  static bool pactl(const QStringList& arguments) { return QProcess::execute("pactl", arguments) == 0; }
  std::vector<float> playTone() { return playToDefaultAndRecord(dir, kInterface, kPositions, stereoTone(1.5, 0.2), 2, 0); }

  // Another output the desktop may choose, as the layer lists it.
  hw::ObjectID otherOutput() {
    if (otherModule.empty()) otherModule = runOutput("pactl load-module module-null-sink sink_name=other-output channels=2 2>/dev/null");
    EXPECT_TRUE(eventually([&] { return device("other-output") != 0; })) << "the other output is not listed";
    return device("other-output");
  }
  // The node the daemon's configured default output names, once the monitor has read every change
  // made before the call (a key written now reaches it after them).
  std::string configuredDefault() {
    static int mark = 0;
    const std::string value = "{\"name\":\"" + std::to_string(++mark) + "\"}";
    EXPECT_EQ(QProcess::execute("pw-metadata", {"-n", "default", "0", "ambio.test.mark", QString::fromStdString(value),
                                                "Spa:String:JSON"}),
              0);
    EXPECT_TRUE(eventually([&] { return daemon.name("ambio.test.mark") == std::to_string(mark); }));
    QProcess::execute("pw-metadata", {"-n", "default", "-d", "0", "ambio.test.mark"});
    return daemon.name("default.configured.audio.sink");
  }
  // The hand-back is written on the layer's connection, which may send it after a write the test
  // makes from another process; a round trip on that connection delivers it first.
  void stopCapturing() {
    engine->stop();
    ASSERT_TRUE(backend->sync());
  }
  void chooseOnTheDesktop(const std::string& sink) { ASSERT_TRUE(pactl({"set-default-sink", QString::fromStdString(sink)})); }
  // "Usar como salida del sistema": the interface written as the default output.
  void useAsSystemOutput() {
    const hw::ObjectID interface = device(kInterface);
    ASSERT_EQ(hw::setPropertyData(hw::kSystemObject, HAL::address(hw::kPropDefaultOutputDevice), 0, nullptr,
                                  sizeof interface, &interface),
              hw::kNoError);
  }

  std::string otherModule;
};

// The default output follows the desktop: the tap holds it only while it is the default; choosing
// the interface (the window's button, or the interface itself on the desktop) gives it to the tap
// again; quitting hands back only what the tap still holds.
TEST_F(DesktopTest, TheTapHoldsTheDefaultOnlyWhileItIsTheDefault) {
  const hw::ObjectID other = otherOutput();
  startCapturing(gains(std::vector<float>(12, 1.0f)));
  {
    SCOPED_TRACE("another output chosen on the desktop, then quitting");
    chooseOnTheDesktop("other-output");
    EXPECT_TRUE(eventually([&] { return defaultOutput() == other; })) << describeDefaults();
    engine.reset();
    disconnect();
    EXPECT_EQ(configuredDefault(), "other-output") << "quitting wrote over the desktop's choice";
    ASSERT_TRUE(connect());
  }
  {
    SCOPED_TRACE("the window's button, then stopping");
    startCapturing(gains(std::vector<float>(12, 1.0f)));
    chooseOnTheDesktop("system-output");
    ASSERT_TRUE(eventually([&] { return defaultOutput() == device("system-output"); })) << describeDefaults();
    useAsSystemOutput();
    EXPECT_TRUE(eventually([&] { return defaultOutput() == device(kInterface); })) << describeDefaults();
    EXPECT_EQ(configuredDefault(), backend->captureSinkName());
    stopCapturing();
    EXPECT_EQ(configuredDefault(), "system-output") << "the choice before the button is handed back";
  }
  {
    SCOPED_TRACE("the interface itself chosen on the desktop, then stopping");
    startCapturing(gains(std::vector<float>(12, 1.0f)));
    chooseOnTheDesktop(kInterface);
    EXPECT_TRUE(eventually([&] { return configuredDefault() == backend->captureSinkName(); })) << describeDefaults();
    EXPECT_TRUE(eventually([&] { return defaultOutput() == device(kInterface); })) << describeDefaults();
    stopCapturing();
    EXPECT_EQ(configuredDefault(), kInterface);
  }
}

TEST_F(DesktopTest, TheDesktopsVolumeAndMuteOfTheTapActOnWhatIsTapped) {
  startCapturing(gains(std::vector<float>(12, 1.0f)));
  const QString sink = QString::fromStdString(backend->captureSinkName());
  // 30 % on the desktop's cubic scale: 0.3³, −31.4 dB.
  ASSERT_TRUE(pactl({"set-sink-volume", sink, "30%"}));
  {
    SCOPED_TRACE("at 30 %");
    expectTone(playTone(), 0.027, 0.027);
  }
  ASSERT_TRUE(pactl({"set-sink-mute", sink, "1"}));
  {
    SCOPED_TRACE("muted");
    const auto frames = playTone();
    for (int c = 0; c < 12; ++c) EXPECT_LT(rms(frames, 12, c, 0, frames.size() / 12), 1e-5) << "channel " << c;
  }
  ASSERT_TRUE(pactl({"set-sink-mute", sink, "0"}));
  // The sink made anew after a suspend keeps the volume the desktop gave it.
  ASSERT_TRUE(pactl({"suspend-sink", sink, "1"}));
  pactl({"suspend-sink", sink, "0"});
  ASSERT_TRUE(eventually([&] { return backend->captureSinkName() != sink.toStdString(); })) << "no new capture sink";
  ASSERT_TRUE(backend->waitForLinks(5000));
  {
    SCOPED_TRACE("unmuted, at 30 %, after a suspend");
    expectTone(playTone(), 0.027, 0.027);
  }
  // The application's own master volume comes after it.
  engine->setVolume(0.5f);
  ASSERT_TRUE(pactl({"set-sink-volume", QString::fromStdString(backend->captureSinkName()), "100%"}));
  {
    SCOPED_TRACE("at 100 %, master volume 0.5");
    expectTone(playTone(), 0.5, 0.5);
  }
}

}  // namespace
}  // namespace ambio::test
