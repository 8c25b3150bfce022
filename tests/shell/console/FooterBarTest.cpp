/*
 * Checks which of the footer's controls show in each state of configuration, capture and system
 * output, and what a click on them changes in the store, the audio system or the devices. The
 * tests store a configuration, open a bar over the fixture's shared objects, click, and read both
 * the bar and the objects behind it. A change of capture reaches the bar only after its queued
 * work has run and a status tick has followed, which publish() does in that order.
 */
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "shell/console/FooterBar.h"
#include "shell/console/FooterDecisions.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/ToggleSwitch.h"
#include "shell/sheets/PanelFixture.h"

using namespace ambio;
using namespace ambio::test;
using Kind = OutputEngine::CaptureState::Kind;

namespace {

class FooterBarTest : public PanelTest {
 protected:
  // The bar works on the fixture's own store, audio and devices, so a test can change those and
  // watch the bar follow. Events are run before it is returned, so visibility and geometry can be
  // read at once.
  std::unique_ptr<FooterBar> open() {
    auto bar = std::make_unique<FooterBar>(shared());
    bar->resize(1400, bar->sizeHint().height());
    bar->show();
    settle();
    return bar;
  }
  void publish() {
    settle();  // the coordinator applies a new configuration one turn later
    // The empty block returns once the capture work queued before it is done; a tick taken earlier
    // could still report the old state. The last settle() lets the bar take in what the tick
    // reported.
    audio->output().captureQueue().sync([] {});
    audio->statusTick();
    settle();
  }
};

TEST_F(FooterBarTest, WithoutConfigurationOnlyTheSwitchShowsOffAndDisabled) {
  auto bar = open();
  EXPECT_FALSE(bar->systemAudioSwitch()->isChecked());
  EXPECT_FALSE(bar->systemAudioSwitch()->isEnabled());
  EXPECT_TRUE(bar->retryButton()->isHidden());
  EXPECT_TRUE(bar->applyButton()->isHidden());
  EXPECT_TRUE(bar->systemOutputMark()->isHidden());
  EXPECT_TRUE(bar->systemOutputButton()->isHidden());
  EXPECT_TRUE(bar->errorLine()->isHidden());
}

TEST_F(FooterBarTest, NamesTheAudioHardwareInUse) {
  auto bar = open();
  EXPECT_EQ(bar->backendLabel()->text(), QStringLiteral("Audio: Estudio virtual"));
  EXPECT_FALSE(bar->backendLabel()->isHidden());
  EXPECT_EQ(FooterDecisions::backendText("PipeWire"), QStringLiteral("Audio: PipeWire"));
}

TEST_F(FooterBarTest, FailedCaptureShowsOnlyWhileProcessingAndTheSwitchStoresTheFlag) {
  world->setCapturePermission(hw::CapturePermission::denied);
  // The second argument leaves processing off: capture is refused already, but nobody has asked
  // for it, so no error may show yet.
  configure(fiveOne(QStringLiteral("studio-6"), false));
  publish();
  auto bar = open();
  EXPECT_FALSE(bar->systemAudioSwitch()->isChecked());
  EXPECT_TRUE(bar->retryButton()->isHidden());
  EXPECT_TRUE(bar->errorLine()->isHidden());

  QTest::mouseClick(bar->systemAudioSwitch(), Qt::LeftButton);
  ASSERT_TRUE(store.config());
  EXPECT_TRUE(store.config()->processSystemAudio);
  // A second store over the same defaults reads the flag back, which shows that it was written and
  // not just held in memory.
  EXPECT_TRUE(SpeakerStore(defaults).config()->processSystemAudio) << "saved";
  publish();
  ASSERT_EQ(audio->stats().capture.kind(), Kind::failed);
  // The sentence is taken from the audio system, so the test checks that the bar passes it on, not
  // how it is worded.
  const QString sentence = QString::fromStdString(audio->stats().capture.message());
  EXPECT_FALSE(bar->retryButton()->isHidden());
  EXPECT_EQ(bar->retryButton()->toolTip(), sentence);
  ASSERT_FALSE(bar->errorLine()->isHidden());
  EXPECT_EQ(bar->errorText(), sentence);
  EXPECT_EQ(bar->errorLine()->toolTip(), sentence);
  EXPECT_LE(bar->errorLine()->width(), 520);
  // QRect::right() is the last column inside the rectangle, so in a bar 1400 px wide the line ends
  // at 1399.
  EXPECT_EQ(bar->errorLine()->geometry().right(), bar->width() - 1) << "at the trailing corner";
  EXPECT_EQ(bar->errorLine()->y(), 0);

  // Retry starts capture anew.
  world->setCapturePermission(hw::CapturePermission::granted);
  QTest::mouseClick(bar->retryButton(), Qt::LeftButton);
  publish();
  // Only the failure has to be gone: a capture that is still starting passes as well.
  EXPECT_NE(audio->stats().capture.kind(), Kind::failed);
  EXPECT_TRUE(bar->retryButton()->isHidden());
  EXPECT_TRUE(bar->errorLine()->isHidden());
}

TEST_F(FooterBarTest, LongErrorIsCutToOneLineWithTheFullSentenceAsTooltip) {
  world->setCapturePermission(hw::CapturePermission::denied);
  configure(fiveOne());
  publish();
  auto bar = open();
  ASSERT_FALSE(bar->errorLine()->isHidden());
  // Below the 520 px the line may take in a wide bar, so now the bar's own width is the limit and
  // the sentence has to be cut.
  bar->resize(300, bar->height());
  settle();
  EXPECT_LE(bar->errorLine()->width(), 300);
  EXPECT_TRUE(bar->errorLine()->text().endsWith(QStringLiteral("…")));
  EXPECT_EQ(bar->errorLine()->toolTip(), bar->errorText());
}

TEST_F(FooterBarTest, ApplyWritesTheLayoutAndItsTooltipBecomesTheResult) {
  // On this interface the layout still has to be written, so the button is offered; its tooltip
  // explains the action until a result exists.
  configure(fiveOne(QStringLiteral("other-8")));
  auto bar = open();
  ASSERT_FALSE(bar->applyButton()->isHidden());
  EXPECT_TRUE(bar->applyButton()->toolTip().startsWith(QStringLiteral("Escribe en la interfaz")));
  QTest::mouseClick(bar->applyButton(), Qt::LeftButton);
  settle();
  ASSERT_TRUE(store.applyMessage());
  EXPECT_EQ(bar->applyButton()->toolTip(), *store.applyMessage());
}

TEST_F(FooterBarTest, UseAsSystemOutputGivesWayToTheMark) {
  configure(fiveOne());
  auto bar = open();
  EXPECT_TRUE(bar->systemOutputMark()->isHidden());
  ASSERT_FALSE(bar->systemOutputButton()->isHidden());
  QTest::mouseClick(bar->systemOutputButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(devices.defaultOutput(), id("studio-6"));
  EXPECT_FALSE(bar->systemOutputMark()->isHidden());
  EXPECT_TRUE(bar->systemOutputButton()->isHidden());
}

TEST_F(FooterBarTest, ScreenshotModeNeverChangesTheSystemOutput) {
  configure(fiveOne());
  auto bar = open();
  // Set after the bar was built, so the click itself has to heed the mode.
  Snapshot::overrideRequested(true);
  QTest::mouseClick(bar->systemOutputButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(devices.defaultOutput(), id("built-in"));
  EXPECT_FALSE(bar->systemOutputButton()->isHidden()) << "the button stays";
}

TEST_F(FooterBarTest, UnpluggedInterfaceShowsNeitherApplyNorOutputControls) {
  // No device has this UID. The configuration still exists, which is enough for the switch, while
  // the other controls need the interface itself.
  configure(fiveOne(QStringLiteral("gone")));
  auto bar = open();
  EXPECT_TRUE(bar->systemAudioSwitch()->isEnabled());
  EXPECT_TRUE(bar->applyButton()->isHidden());
  EXPECT_TRUE(bar->systemOutputMark()->isHidden());
  EXPECT_TRUE(bar->systemOutputButton()->isHidden());
}

}  // namespace
