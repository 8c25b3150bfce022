// The main window over the built-in home studio at three widths, with the capture of system
// audio refused so that the footer shows its error line, and the test noise on the centre.
#include <QLabel>
#include <gtest/gtest.h>

#include "audio/AudioSystem.h"
#include "audio/HandoffController.h"
#include "audio/Snapshot.h"
#include "audio/SpeakerStore.h"
#include "audio/engine/EngineHarness.h"
#include "shell/MainView.h"
#include "shell/console/FooterBar.h"
#include "shell/console/HeaderBar.h"
#include "shell/console/MapPanel.h"
#include "shell/console/SpeakerMapView.h"
#include "shell/kit/StatusPill.h"
#include "shell/uitest/UiTest.h"
#include "support/EventLoop.h"

using namespace ambio;
using namespace ambio::test;

namespace {

hw::Rig studioWithoutCapture() {
  hw::Rig rig = hw::Rig::defaultRig();
  rig.capturePermission = hw::CapturePermission::denied;
  return rig;
}

class ConsoleRender : public ::testing::TestWithParam<int> {
 protected:
  ConsoleRender() : world(studioWithoutCapture()) {
    // The test's own defaults become the standard ones before the audio system is built, and the
    // previous pointer is kept for the destructor to put back.
    previous = platform::UserDefaults::setStandard(&defaults);
    defaults.set(MainView::setupShownKey, true);
    Snapshot::overrideRequested(false);
    audio = std::make_unique<AudioSystem>(store, defaults);
  }
  ~ConsoleRender() override {
    // The audio system goes first, while the test's defaults are still the standard ones and the
    // store it was built on still exists.
    audio.reset();
    platform::UserDefaults::setStandard(previous);
    Snapshot::overrideRequested(std::nullopt);
  }

  // Declaration order matters: the store is built from the defaults, so they must come before it,
  // and members are destroyed in reverse. The audio system is created in the constructor's body,
  // once all of these exist.
  ManualWorld world;
  platform::UserDefaults defaults;
  platform::UserDefaults* previous = nullptr;
  SpeakerStore store{defaults};
  HandoffController devices;
  std::unique_ptr<AudioSystem> audio;
};

TEST_P(ConsoleRender, StudioSevenOneFour) {
  const int width = GetParam();
  std::optional<AudioDevice> interface;
  for (const AudioDevice& d : devices.devices()) {
    if (d.uid == QStringLiteral("studio-interface-1612")) interface = d;
  }
  // Stops here if the rig has no such device, since the optional is dereferenced next.
  ASSERT_TRUE(interface);
  SpeakerConfig config = SpeakerConfig::suggested(*interface, SpeakerLayout::s714);
  config.processSystemAudio = true;
  config.settings[Speaker::Rtr].mute = true;
  ASSERT_TRUE(store.setConfig(config));
  settle();
  audio->playTest(config.settings.at(Speaker::C).channel);
  // Four rounds advance the manual world by 400 ms in all. Each one moves time, waits on the
  // capture queue and only then ticks the status, so the tick comes after that round's capture
  // work.
  for (int i = 0; i < 4; ++i) {
    world->runFor(platform::Clock::fromMilliseconds(100));
    audio->output().captureQueue().sync([] {});
    audio->statusTick();
  }
  settle();
  // The pill and footer checks below only mean something once the capture has failed.
  ASSERT_EQ(audio->stats().capture.kind(), OutputEngine::CaptureState::Kind::failed);

  MainView view(SharedObjects{&devices, &store, audio.get(), nullptr});
  view.setScrollStrips(false);
  const QImage image = uitest::grab(view, {width, 900});
  uitest::saveArtifact(image, QStringLiteral("console-window-%1.png").arg(width));

  const HeaderBar& header = *view.headerBar();
  RecordProperty("headerLevel", header.level());
  EXPECT_EQ(header.capturePill()->color(), Theme::danger);
  ASSERT_FALSE(view.footerBar()->errorLine()->isHidden());
  EXPECT_EQ(view.footerBar()->errorText(), QString::fromStdString(audio->stats().capture.message()));
  ASSERT_NE(view.mapPanel(), nullptr);
  // 7.1.4 gives 7 + 1 + 4 = 12 dots, so the muted speaker keeps its own.
  EXPECT_EQ(view.mapPanel()->map()->dots().size(), 12u);
}

// Each width runs as a separate test with a fresh fixture, and goes into the picture's name so
// that the three files don't overwrite one another.
INSTANTIATE_TEST_SUITE_P(Widths, ConsoleRender, ::testing::Values(1820, 1400, 1100));

}  // namespace
