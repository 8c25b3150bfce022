// The user's audio server killed while the application renders, then started again: the layer
// reports at once that output and capture stopped, in the words the engine uses for a missing
// interface, and comes back by itself: the interface, the tap holding the default output, and
// program audio reaching the speakers, without a restart of the application.
#include <QTemporaryDir>
#include <cmath>

#include "audio/AudioSystem.h"
#include "audio/model/SpeakerConfig.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hardware/pipewire/PipeWireFixture.h"
#include "platform/hardware/pipewire/ProgramRecording.h"
#include "support/LayoutOnOutputs.h"

namespace ambio::test {
namespace {

constexpr const char* kInterface = "virtual-interface-714";

SpeakerConfig sevenOneFourOn(const QString& uid) {
  SpeakerConfig config = test::layoutOnOutputs(uid, SpeakerLayout::s714);
  config.processSystemAudio = true;
  return config;
}

// One second of 1 kHz at half scale on the left, silence on the right.
std::vector<float> leftTone() {
  std::vector<float> frames(48000 * 2 * 12 / 10, 0.0f);
  for (std::size_t i = 4800; i < frames.size() / 2; ++i)
    frames[i * 2] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 48000));
  return frames;
}

TEST_F(PipeWireTest, AKilledServerIsReportedAtOnceAndFollowedWhenItIsBack) {
  platform::UserDefaults defaults;
  SpeakerStore store{defaults};
  store.setConfig(sevenOneFourOn(kInterface));
  auto audio = std::make_unique<AudioSystem>(store, defaults);
  std::unique_ptr<MetadataMonitor> metadata;  // the server's defaults; its monitor dies with it
  auto tapHoldsTheDefault = [&](MetadataMonitor& m) {
    const std::string sink = backend->captureSinkName();
    return !sink.empty() && m.name("default.audio.sink") == sink;
  };
  auto renders = [&] {
    audio->statusTick();
    const auto& stats = audio->stats();
    return stats.running && !stats.lastError && stats.capture.kind() == OutputEngine::CaptureState::Kind::active &&
           backend->cyclesRun(device(kInterface)) > 10;
  };
  ASSERT_TRUE(eventually([&] { return renders() && tapHoldsTheDefault(daemon); })) << daemonDefaultSink();
  const hw::ObjectID before = device(kInterface);
  const std::string sinkBefore = backend->captureSinkName();

  ASSERT_TRUE(killDaemons()) << sessionState();
  EXPECT_TRUE(eventually([&] {
    audio->statusTick();
    return audio->stats().lastError == std::optional<std::string>("No se encuentra la interfaz de audio");
  })) << audio->stats().lastError.value_or("(no error)");
  EXPECT_FALSE(audio->stats().running) << "output reported active with no server";
  EXPECT_EQ(audio->stats().capture, OutputEngine::CaptureState::off());
  EXPECT_EQ(device(kInterface), 0u) << "nothing is listed while no server answers";

  ASSERT_TRUE(startDaemons()) << sessionState();
  metadata = std::make_unique<MetadataMonitor>();
  EXPECT_TRUE(eventually(renders, 15000))
      << "running " << audio->stats().running << ", error " << audio->stats().lastError.value_or("(none)")
      << ", capture " << audio->stats().capture.message();
  EXPECT_NE(device(kInterface), before) << "the new server's interface is a new object";
  EXPECT_TRUE(eventually([&] { return tapHoldsTheDefault(*metadata) && backend->captureSinkName() != sinkBefore; },
                         10000))
      << "the daemon's default output: " << metadata->name("default.audio.sink");
  EXPECT_TRUE(backend->waitForLinks(5000));

  // A program following the default is heard on the interface again, through the application.
  QTemporaryDir dir;
  const auto frames = playToDefaultAndRecord(dir, kInterface, {"FL", "FR"}, leftTone(), 2, 0);
  const long start = firstOnset(frames, 2, 0.05f);
  ASSERT_GE(start, 0) << "nothing reached the interface";
  const auto from = static_cast<std::size_t>(start + 4800), to = from + 24000;
  EXPECT_NEAR(soundingLevel(frames, 2, 0, from, to), 0.5 / std::sqrt(2.0), 0.005);
  EXPECT_LT(rms(frames, 2, 1, from, to), 0.001);

  // Stopping hands the default back on the new server too.
  audio.reset();
  EXPECT_TRUE(eventually([&] { return metadata->name("default.audio.sink") == "system-output"; }))
      << metadata->name("default.audio.sink");
}

}  // namespace
}  // namespace ambio::test
