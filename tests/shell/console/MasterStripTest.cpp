// The master strip driven as a user would: fader, listen-as, BYPASS with its options, DIM,
// MUTE and the two shortcuts.
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QTest>
#include <gtest/gtest.h>

#include "ConsoleFixture.h"
#include "shell/MainView.h"
#include "shell/console/ConsoleButton.h"
#include "shell/console/MasterStripLook.h"
#include "shell/console/MasterStripView.h"
#include "shell/kit/LevelMeter.h"
#include "shell/kit/VFader.h"

using namespace ambio;
using namespace ambio::console_test;
using uitest::sendMouse;

namespace {

// Builds a strip over the fixture's audio object, so a test clicks a control and then reads the
// result back from both the audio state and the widget.
class MasterStrip : public ConsoleFixture {
 protected:
  std::unique_ptr<MasterStripView> make() {
    auto view = std::make_unique<MasterStripView>(*audio);
    // The strip gets a size but is not shown here; the test that needs live metering shows it
    // itself.
    view->resize(MasterStripView::stripWidth, 640);
    return view;
  }
};

}  // namespace

TEST_F(MasterStrip, FaderWritesTheVolumeAndDoubleClickSetsMinusTwenty) {
  auto view = make();
  VFader& fader = *view->fader();
  EXPECT_EQ(view->readout()->text(), "0.0 dB");
  // The travel is read from the fader instead of being written as a pixel count, so the drag stays
  // half a travel whatever the strip's height. Half a travel down takes the volume from 0.0 to
  // −30.0 dB.
  const double travel = fader.travel();
  sendMouse(fader, QEvent::MouseButtonPress, {22, 100});
  sendMouse(fader, QEvent::MouseMove, {22, 100 + travel / 2});
  sendMouse(fader, QEvent::MouseButtonRelease, {22, 100 + travel / 2});
  EXPECT_EQ(audio->volumeDb(), -30.0);
  // A key that was never stored reads as 0 here, which differs from −30 and fails the check.
  EXPECT_EQ(defaults.doubleValue(AudioSystem::volumeKey).value_or(0), -30.0) << "stored at once";
  EXPECT_EQ(view->readout()->text(), "-30.0 dB");
  // The double click lands near the top at y 10, yet the volume becomes the fixed −20 and does not
  // follow the pointer. The release ends the gesture.
  sendMouse(fader, QEvent::MouseButtonDblClick, {22, 10});
  sendMouse(fader, QEvent::MouseButtonRelease, {22, 10});
  EXPECT_EQ(audio->volumeDb(), -20.0);
  // −60 is the value shown as minus infinity; half a decibel above it the readout returns to a
  // number.
  audio->setVolumeDb(-60);
  EXPECT_EQ(view->readout()->text(), QStringLiteral("−∞ dB"));
  audio->setVolumeDb(-59.5);
  EXPECT_EQ(view->readout()->text(), "-59.5 dB");
}

TEST_F(MasterStrip, ListenAsButtonsSetTheModeAndExactlyOneIsFilled) {
  auto view = make();
  // Collects, in the order of kAllListenAs, each mode whose button is not in the unfilled colour.
  // Comparing the result with a one-element list checks the filled button and the emptiness of the
  // others at once.
  const auto filled = [&] {
    std::vector<ListenAs> out;
    for (ListenAs mode : kAllListenAs)
      if (view->listenButton(mode)->face().fill != Theme::well) out.push_back(mode);
    return out;
  };
  EXPECT_EQ(filled(), std::vector<ListenAs>{ListenAs::native});
  EXPECT_EQ(view->listenButton(ListenAs::native)->face().fill, Theme::accent);
  view->listenButton(ListenAs::stereo)->click();
  EXPECT_EQ(audio->listenAs(), ListenAs::stereo);
  EXPECT_EQ(filled(), std::vector<ListenAs>{ListenAs::stereo});
  // Native is filled with the accent, but stereo uses the warning colour with black ink, so a
  // listener sees that the mode is not the native one.
  EXPECT_EQ(view->listenButton(ListenAs::stereo)->face().fill, Theme::warn);
  EXPECT_EQ(view->listenButton(ListenAs::stereo)->face().ink, QColor(Qt::black));
  view->listenButton(ListenAs::stereo)->click();
  EXPECT_EQ(audio->listenAs(), ListenAs::stereo) << "no way to deselect";
}

TEST_F(MasterStrip, BypassTogglesAndItsRightClickOptionSwitchesLevelMatchingAndTheToolTip) {
  auto view = make();
  view->bypassButton()->click();
  EXPECT_TRUE(audio->bypass());
  EXPECT_EQ(view->bypassButton()->face().fill, Theme::warn);
  // The option's starting state is read, not assumed, so the checks below hold whether level
  // matching begins on or off.
  const bool matched = audio->bypassMatched();
  EXPECT_EQ(view->bypassButton()->toolTip(), MasterStripLook::bypassToolTip(matched));

  // Built without a parent, so the unique_ptr is the menu's sole owner.
  std::unique_ptr<QMenu> menu(view->bypassMenu(nullptr));
  ASSERT_EQ(menu->actions().size(), 1);
  QAction* match = menu->actions().front();
  EXPECT_EQ(match->text(), "Igualar volumen con la calibración");
  EXPECT_EQ(match->isChecked(), matched);
  // Triggering the option must flip level matching alone: bypass was turned on above and has to
  // remain on.
  match->trigger();
  EXPECT_EQ(audio->bypassMatched(), !matched);
  EXPECT_TRUE(audio->bypass()) << "bypass stays on";
  EXPECT_EQ(view->bypassButton()->toolTip(), MasterStripLook::bypassToolTip(!matched));

  view->bypassButton()->click();
  EXPECT_FALSE(audio->bypass());
  EXPECT_EQ(view->bypassButton()->face().fill, Theme::raised);
}

TEST_F(MasterStrip, DimAndMuteAreIndependentAndMutedShowsMutedAnEmptyMeterAndARedOutline) {
  audio->statusTick();
  auto view = make();
  view->show();  // the meter follows the statistics while it is on screen
  // The test signal on channel 1 needs rendered cycles to produce peaks, and the status tick after
  // them brings those peaks to the meter. Without both steps the meter would have nothing to show.
  audio->playTest(1);
  world->runCycles(40);
  audio->statusTick();
  EXPECT_GT(view->meter()->db(), -60) << "the loudest channel";

  // Both are switched on together to show that neither clears the other; further down, MUTE is
  // released and DIM must still be on.
  view->dimButton()->click();
  view->muteButton()->click();
  EXPECT_TRUE(audio->dim());
  EXPECT_TRUE(audio->muted());
  EXPECT_EQ(view->dimButton()->face().fill, Theme::warn);
  EXPECT_EQ(view->dimButton()->face().text, QStringLiteral("DIM −20"));
  EXPECT_EQ(view->dimButton()->toolTip(), QStringLiteral("Atenuar todo −20 dB"));
  EXPECT_EQ(view->muteButton()->face().text, "MUTED");
  EXPECT_EQ(view->muteButton()->face().fill, Theme::danger);
  EXPECT_EQ(view->muteButton()->face().ink, QColor(Qt::black));
  EXPECT_EQ(view->outline(), Theme::withOpacity(Theme::danger, 0.6));
  EXPECT_EQ(view->meter()->db(), -200) << "whatever the peaks";
  // The test signal was not stopped, so a new tick could bring its peaks back to the meter. Muted
  // has to hold it at −200 across updates too.
  audio->statusTick();
  EXPECT_EQ(view->meter()->db(), -200);
  EXPECT_EQ(view->readout()->palette().color(QPalette::WindowText), Theme::text);

  view->muteButton()->click();
  EXPECT_EQ(view->muteButton()->face().text, "MUTE");
  EXPECT_EQ(view->outline(), Theme::strokeStrong);
  EXPECT_TRUE(audio->dim());
}

TEST_F(MasterStrip, ShortcutsToggleAtOnceTwiceInARowAndOnlyWithTheConsoleShown) {
  MainView view(shared());
  view.resize(1820, 820);
  view.show();
  view.activateWindow();
  // Qt delivers these window shortcuts to the active window, so the key presses must wait until
  // activation has really happened.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  ASSERT_NE(view.masterStrip(), nullptr);
  QTest::keyClick(&view, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(audio->bypass()) << "at once, without a delayed click";
  // The second press follows with no wait between them. If it were swallowed as a repeat or a
  // double press, bypass would still be on.
  QTest::keyClick(&view, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(audio->bypass()) << "two presses toggle twice";
  QTest::keyClick(&view, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(audio->muted());
  QTest::keyClick(&view, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(audio->muted());

  store.setConfig(std::nullopt);  // the empty-setup placeholder instead of the console
  // Mute was off just before the console went away, so a shortcut that still worked would turn it
  // on and fail the check.
  QTest::keyClick(&view, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(audio->muted());
}
