// The main window over the built-in home studio at three widths, with the capture of system
// audio refused so that the footer shows its error line, and the test noise on the centre. The
// strips sit in their scroll view as in the window, so the picture has the width it names and
// the header the level that width calls for.
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "shell/MainView.h"
#include "shell/console/ChannelStripView.h"
#include "shell/console/FooterBar.h"
#include "shell/console/HeaderBar.h"
#include "shell/console/MapPanel.h"
#include "shell/console/SpeakerMapView.h"
#include "shell/kit/StatusPill.h"
#include "shell/UiTest.h"
#include "support/EventLoop.h"
#include "HeaderFits.h"
#include "MainWindowFixture.h"

using namespace ambio;
using namespace ambio::test;

namespace {

hw::Rig studioWithoutCapture() {
  hw::Rig rig = hw::Rig::defaultRig();
  rig.capturePermission = hw::CapturePermission::denied;
  return rig;
}

class ConsoleWindow : public console_test::MainWindowFixture {
 protected:
  ConsoleWindow() : MainWindowFixture(studioWithoutCapture()) {}
};

// Width of the window, and the header level it calls for.
class ConsoleRender : public ConsoleWindow, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(ConsoleRender, StudioSevenOneFour) {
  const auto [width, level] = GetParam();
  const std::optional<AudioDevice> interface = studio();
  ASSERT_TRUE(interface);
  SpeakerConfig config = SpeakerConfig::suggested(*interface, SpeakerLayout::s714);
  config.processSystemAudio = true;
  config.settings[Speaker::Rtr].mute = true;
  ASSERT_TRUE(store.setConfig(config));
  settle();
  audio->playTest(config.settings.at(Speaker::C).channel);
  for (int i = 0; i < 4; ++i) {
    world->runFor(platform::Clock::fromMilliseconds(100));
    audio->output().captureQueue().sync([] {});
    audio->statusTick();
  }
  settle();
  ASSERT_EQ(audio->stats().capture.kind(), OutputEngine::CaptureState::Kind::failed);

  MainView view(SharedObjects{&devices, &store, audio.get(), nullptr});
  view.resize(width, 900);
  view.show();
  settle();
  const QImage image = uitest::grab(view, {width, 900});
  uitest::saveArtifact(image, QStringLiteral("console-window-%1.png").arg(width));
  EXPECT_EQ(image.size(), QSize(width, 900));

  const HeaderBar& header = *view.headerBar();
  for (int l = 0; l < HeaderDecisions::levelCount; ++l)
    RecordProperty("idealWidth" + std::to_string(l), static_cast<int>(std::ceil(header.idealWidth(l))));
  EXPECT_EQ(header.level(), level);
  EXPECT_TRUE(test::fits(header));
  EXPECT_EQ(header.capturePill()->color(), Theme::danger);
  ASSERT_FALSE(view.footerBar()->errorLine()->isHidden());
  EXPECT_EQ(view.footerBar()->errorText(), QString::fromStdString(audio->stats().capture.message()));
  ASSERT_NE(view.mapPanel(), nullptr);
  EXPECT_EQ(view.mapPanel()->map()->dots().size(), 12u);
  // The last strip lies beyond the scroll view's edge when the row is wider than the window.
  const auto* scroll = view.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum() > 0,
            12 * (ChannelStripView::stripWidth + 8) > scroll->viewport()->width());
}

// With this interface and calibration level 0 needs a window of about 1330 px and level 1 about
// 1120 (it still shows "Salida activa" and the long capture text), so 1100 px takes level 2.
INSTANTIATE_TEST_SUITE_P(Widths, ConsoleRender,
                         ::testing::Values(std::pair{1820, 0}, std::pair{1400, 0}, std::pair{1100, 2}));

// At 1366 px a long calibration name no longer fits the widest level: the header takes the next
// one at once, with every control whole.
TEST_F(ConsoleWindow, HeaderAt1366AfterALongRename) {
  const std::optional<AudioDevice> interface = studio();
  ASSERT_TRUE(interface);
  ASSERT_TRUE(store.setConfig(SpeakerConfig::suggested(*interface, SpeakerLayout::s714)));
  store.createProfile(QStringLiteral("Sala"), SpeakerLayout::s714, true, std::nullopt, &*interface);
  settle();
  MainView view(SharedObjects{&devices, &store, audio.get(), nullptr});
  view.resize(1366, 820);
  view.show();
  settle();
  const HeaderBar& header = *view.headerBar();
  const int before = header.level();
  EXPECT_TRUE(test::fits(header));

  store.rename(store.activeProfile()->id, QStringLiteral("Sala principal de escucha con Atmos"));
  settle();
  RecordProperty("levelBefore", before);
  RecordProperty("levelAfter", header.level());
  EXPECT_TRUE(test::fits(header));
  const QImage image = uitest::grab(view, {1366, 820});
  uitest::saveArtifact(image.copy(header.geometry()), QStringLiteral("header-1366-long-rename.png"));
}

}  // namespace
