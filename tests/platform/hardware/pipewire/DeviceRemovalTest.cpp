// An interface that goes away while the application renders to it and taps system audio: the
// engine ends in the sentence it uses for a missing interface and the default output goes back;
// plugged in again, it is listed and chosen again by itself.
#include <QString>
#include <algorithm>

#include "audio/AudioSystem.h"
#include "audio/devices/HandoffController.h"
#include "audio/model/SpeakerConfig.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hardware/pipewire/PipeWireFixture.h"
#include "support/LayoutOnOutputs.h"

namespace ambio::test {
namespace {

SpeakerConfig fiveOneOn(const QString& uid, bool systemAudio) {
  SpeakerConfig config = test::layoutOnOutputs(uid, SpeakerLayout::s51);
  config.processSystemAudio = systemAudio;
  return config;
}

TEST_F(PipeWireTest, AnInterfaceRemovedMidRunEndsInTheMissingInterfaceSentence) {
  const std::string module =
      runOutput("pactl load-module module-null-sink sink_name=removable-interface channels=6 2>/dev/null");
  ASSERT_FALSE(module.empty());
  ASSERT_TRUE(eventually([&] { return device("removable-interface") != 0; }));
  const hw::ObjectID interface = device("removable-interface");

  platform::UserDefaults defaults;
  SpeakerStore store{defaults};
  store.setConfig(fiveOneOn("removable-interface", true));
  auto audio = std::make_unique<AudioSystem>(store, defaults);
  ASSERT_TRUE(eventually([&] {
    audio->statusTick();
    return audio->stats().running && backend->cyclesRun(interface) > 10 &&
           daemonDefaultSink() == backend->captureSinkName() && !daemonDefaultSink().empty();
  })) << daemonDefaultSink();

  runOutput("pactl unload-module " + module);
  EXPECT_TRUE(eventually([&] {
    audio->statusTick();
    return audio->stats().lastError == std::optional<std::string>("No se encuentra la interfaz de audio");
  })) << audio->stats().lastError.value_or("(no error)");
  EXPECT_FALSE(audio->stats().running);
  EXPECT_TRUE(eventually([&] { return daemonDefaultSink() == "system-output"; })) << daemonDefaultSink();
  EXPECT_EQ(backend->cyclesRun(interface), 0u) << "its node is gone";
  audio.reset();
}

// A sink loaded again shows its node before its ports, as a USB interface plugged back in does:
// once they are there, the device list has it with all its channels and the engine runs on it
// with the tap holding the default, without "Reintentar".
TEST_F(PipeWireTest, AnInterfacePluggedBackInIsListedAndChosenAgain) {
  const std::string load =
      "pactl load-module module-null-sink sink_name=replugged-interface channels=6 "
      "channel_map=front-left,front-right,front-center,lfe,side-left,side-right 2>/dev/null";
  std::string module = runOutput(load);
  ASSERT_FALSE(module.empty());
  ASSERT_TRUE(eventually([&] { return device("replugged-interface") != 0; }));

  HandoffController devices;
  auto listed = [&] {
    const auto outputs = devices.outputDevices();
    return std::any_of(outputs.begin(), outputs.end(), [](const AudioDevice& d) {
      return d.uid == QStringLiteral("replugged-interface") && d.outputChannels == 6;
    });
  };
  platform::UserDefaults defaults;
  SpeakerStore store{defaults};
  store.setConfig(fiveOneOn("replugged-interface", true));
  auto audio = std::make_unique<AudioSystem>(store, defaults);
  auto runsOnIt = [&] {
    audio->statusTick();
    const auto& stats = audio->stats();
    return stats.running && !stats.lastError && stats.capture.kind() == OutputEngine::CaptureState::Kind::active &&
           backend->cyclesRun(device("replugged-interface")) > 10 && !daemonDefaultSink().empty() &&
           daemonDefaultSink() == backend->captureSinkName();
  };
  ASSERT_TRUE(eventually(runsOnIt)) << daemonDefaultSink();

  runOutput("pactl unload-module " + module);
  ASSERT_TRUE(eventually([&] {
    audio->statusTick();
    return audio->stats().lastError == std::optional<std::string>("No se encuentra la interfaz de audio") && !listed();
  }));

  module = runOutput(load);
  ASSERT_FALSE(module.empty());
  EXPECT_TRUE(eventually(listed)) << "the interface menu lists it again";
  EXPECT_TRUE(eventually(runsOnIt, 10000))
      << "running " << audio->stats().running << ", error " << audio->stats().lastError.value_or("(none)")
      << ", capture " << audio->stats().capture.message() << ", default " << daemonDefaultSink();
  audio.reset();
  runOutput("pactl unload-module " + module);
}

}  // namespace
}  // namespace ambio::test
