// An interface that goes away while the application renders to it and taps system audio: the
// engine ends in the sentence it uses for a missing interface and the default output goes back.
#include <QString>

#include "audio/AudioSystem.h"
#include "audio/SpeakerConfig.h"
#include "audio/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/pipewire/PipeWireFixture.h"

namespace ambio::test {
namespace {

// Gives the layout's speakers the channels 1, 2, 3 and so on, in the order speakers() lists them.
// Channel numbers start at 1, not 0.
SpeakerConfig fiveOneOn(const QString& uid, bool systemAudio) {
  SpeakerConfig config;
  config.deviceUID = uid;
  config.layout = SpeakerLayout::s51;
  config.processSystemAudio = systemAudio;
  int channel = 1;
  for (Speaker s : config.layout.speakers()) config.settings[s].channel = channel++;
  return config;
}

TEST_F(PipeWireTest, AnInterfaceRemovedMidRunEndsInTheMissingInterfaceSentence) {
  // pactl prints the index of the module it loaded, which is needed to unload it later. Its error
  // output is discarded, so a failed load shows as an empty string.
  const std::string module =
      runOutput("pactl load-module module-null-sink sink_name=removable-interface channels=6 2>/dev/null");
  ASSERT_FALSE(module.empty());
  ASSERT_TRUE(eventually([&] { return device("removable-interface") != 0; }));
  const hw::ObjectID interface = device("removable-interface");

  platform::UserDefaults defaults;
  SpeakerStore store{defaults};
  store.setConfig(fiveOneOn("removable-interface", true));
  auto audio = std::make_unique<AudioSystem>(store, defaults);
  // The removal must hit an engine in full swing: running, more than ten cycles rendered, and the
  // default output already moved to the capture sink. The last condition keeps two empty names
  // from passing as a match. statusTick is called on each try to move the engine's status along.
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
  // The id was taken before the removal, so this asks about a device that no longer exists.
  EXPECT_EQ(backend->cyclesRun(interface), 0u) << "its node is gone";
  audio.reset();
}

}  // namespace
}  // namespace ambio::test
