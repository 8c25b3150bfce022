// The tap as a desktop user meets it: while the capture sink is the default output, the desktop's
// volume slider, volume keys and mute act on it, and so on what programs play through the
// application; the default output follows the desktop's choice.
#include <QProcess>

#include "platform/hardware/pipewire/ProgramRecording.h"
#include "platform/hardware/pipewire/TapFixture.h"

namespace ambio::test {
namespace {

using tapfixture::expectTone;
using tapfixture::gains;
using tapfixture::kInterface;
using tapfixture::kPositions;
using tapfixture::stereoTone;

class DesktopTest : public TapTest {
 protected:
  static bool pactl(const QStringList& arguments) { return QProcess::execute("pactl", arguments) == 0; }
  std::vector<float> playTone() { return playToDefaultAndRecord(dir, kInterface, kPositions, stereoTone(1.5, 0.2), 2, 0); }
};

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
