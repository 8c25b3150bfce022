// A channel strip driven as a user would, on the coordinator and store of a running engine.
#include <QLabel>
#include <algorithm>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "ConsoleFixture.h"
#include "shell/MainView.h"
#include "shell/console/HeaderBar.h"
#include "shell/console/ChannelStripLook.h"
#include "shell/console/PluginSlotsView.h"
#include "shell/kit/ConsoleMath.h"
#include "shell/kit/LevelMeter.h"
#include "shell/kit/ScrubNumber.h"
#include "shell/kit/StripButton.h"
#include "shell/kit/VFader.h"

using namespace ambio;
using namespace ambio::console_test;
using uitest::sendMouse;

namespace {

using ChannelStrip = ConsoleFixture;

// Separators are written as a dash so that a menu's whole layout, order included, can be compared
// with one list of strings.
QStringList titles(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("—") : a->text());
  return out;
}

// Gives the first action whose text matches exactly, or null if there is none. Several tests
// trigger the result straight away, so the text they pass must be in the menu.
QAction* item(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

}  // namespace

TEST_F(ChannelStrip, ASpeakerWithoutSettingShowsDefaultsAndItsFirstWriteCreatesTheEntry) {
  // The entry is removed, not reset, so the strip has to take everything it shows from the
  // defaults.
  edit([](SpeakerConfig& c) { c.settings.erase(Speaker::Ls); });
  auto view = strip(Speaker::Ls);
  EXPECT_EQ(view->channelButton()->title(), "SIN SALIDA");
  EXPECT_EQ(view->channelButton()->titleColor(), Theme::warn);
  EXPECT_EQ(view->channelButton()->name(), "—");
  EXPECT_EQ(view->trimReadout()->text(), "+0.0 dB");
  EXPECT_EQ(view->trimReadout()->palette().color(QPalette::WindowText), Theme::dim);
  EXPECT_EQ(view->delayField()->valueText(), "0.0");
  EXPECT_EQ(view->delayField()->valueColor(), Theme::dim);
  EXPECT_FALSE(view->eqButton()->active());
  EXPECT_EQ(view->slotsView()->rowKind(0), PluginSlotLook::RowKind::add);
  EXPECT_EQ(view->slotsView()->rowKind(1), PluginSlotLook::RowKind::empty);
  EXPECT_EQ(view->meter()->db(), -200);

  // The test button of an unassigned speaker does nothing.
  view->testButton()->click();
  EXPECT_FALSE(audio->testChannel());

  // A drag on the trim fader: up by a quarter of the travel.
  VFader& fader = *view->trimFader();
  // The expected trim is worked out from the fader's own travel, so the test does not depend on
  // how tall the fader is drawn.
  const double travel = fader.travel();
  sendMouse(fader, QEvent::MouseButtonPress, {22, 100});
  sendMouse(fader, QEvent::MouseMove, {22, 100 - travel / 4});
  sendMouse(fader, QEvent::MouseButtonRelease, {22, 100 - travel / 4});
  // setting() hands back a default SpeakerSetting when the entry is missing, so the entry itself
  // is checked before its values are read.
  ASSERT_TRUE(store.config()->settings.count(Speaker::Ls));
  EXPECT_EQ(setting(Speaker::Ls).trimDb, ConsoleMath::faderValue(0, -40, 12, -travel / 4, travel, 1, 0.5));
  EXPECT_EQ(setting(Speaker::Ls).channel, 0) << "the rest of the new entry is the default";
  EXPECT_EQ(view->trimReadout()->text(), ChannelStripLook::trimText(setting(Speaker::Ls).trimDb));
}

TEST_F(ChannelStrip, ChannelMenuListsTheInterfaceOutputsWithoutChecksAndWritesTheChoice) {
  auto view = strip(Speaker::C);
  EXPECT_EQ(view->channelButton()->title(), "OUT 3");
  EXPECT_EQ(view->channelButton()->name(), "Line Out 3");
  QMenu* menu = view->channelMenu();
  const QStringList items = titles(menu);
  // The two extra entries are the unassigned choice and the separator below it; the 16 outputs of
  // the interface follow.
  ASSERT_EQ(items.size(), 2 + 16);
  EXPECT_EQ(items.mid(0, 3), (QStringList{"Sin asignar", "—", "1 · Line Out 1"}));
  EXPECT_EQ(items.back(), "16 · ADAT 4");
  for (QAction* a : menu->actions()) EXPECT_FALSE(a->isCheckable()) << a->text().toStdString();

  item(menu, "11 · S/PDIF L")->trigger();
  EXPECT_EQ(setting(Speaker::C).channel, 11);
  EXPECT_EQ(view->channelButton()->title(), "OUT 11");
  EXPECT_EQ(view->channelButton()->name(), "S/PDIF L");
  // Unassigning is stored as channel 0, and the entry itself stays in the settings.
  item(view->channelMenu(), "Sin asignar")->trigger();
  EXPECT_EQ(setting(Speaker::C).channel, 0);
  EXPECT_EQ(view->channelButton()->title(), "SIN SALIDA");
}

TEST_F(ChannelStrip, InterfaceMissingFromTheDeviceListOffersOnlyUnassigned) {
  // Only the interface's identifier changes; the speaker keeps its stored channel. The title is
  // built from that number, so it still reads OUT 1, while the name and the menu entries need the
  // device list and have nothing to draw on.
  edit([](SpeakerConfig& c) { c.deviceUID = QStringLiteral("gone-interface"); });
  auto view = strip(Speaker::L);
  EXPECT_EQ(view->channelButton()->title(), "OUT 1");
  EXPECT_EQ(view->channelButton()->name(), "—");
  EXPECT_EQ(titles(view->channelMenu()), (QStringList{"Sin asignar", "—"}));
}

TEST_F(ChannelStrip, AChannelAboveTheInterfaceCountShowsAndAsksButTheEngineRendersNothing) {
  edit([](SpeakerConfig& c) { c.settings[Speaker::Rtr].channel = 20; });  // 16 outputs
  auto view = strip(Speaker::Rtr);
  EXPECT_EQ(view->channelButton()->title(), "OUT 20");
  EXPECT_EQ(view->channelButton()->name(), "—");

  // Two values are compared after this click. testChannel() is the request, numbered from 1 as in
  // the settings; the output's control is the index the engine plays, numbered from 0, with -1 for
  // no output. Channel 20 on 16 outputs is kept as a request but becomes -1 for the engine.
  view->testButton()->click();
  EXPECT_EQ(audio->testChannel(), 20) << "the request is published as made";
  EXPECT_TRUE(view->testButton()->isOn());
  EXPECT_EQ(audio->output().controls().testChannel, -1) << "no index beyond the interface";
  // The engine has to render some cycles first, or the silence checked below would say nothing
  // about the request.
  world->runCycles(4);
  const auto device = world->deviceID(kInterface.toStdString());
  for (int ch = 0; ch < 16; ++ch) {
    // Reads the 512 samples that end where playback has got to, so the check looks at the latest
    // output on each of the 16 channels.
    const auto played = world->playedOutput(device, ch, world->playedUpTo(device) - 512, 512);
    EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](float x) { return x == 0.0f; })) << ch;
  }
  view->testButton()->click();
  EXPECT_FALSE(audio->testChannel());

  // The same road with a channel the interface has plays there.
  audio->playTest(12);
  EXPECT_EQ(audio->output().controls().testChannel, 11);
  // The first step is the channel the interface lacks, so the control goes back to -1 from the 11
  // set just before, although channel 12 later in the list could play.
  audio->playSequence({20, 12}, 1);
  EXPECT_EQ(audio->output().controls().testChannel, -1) << "the sequence steps through the same check";
}

TEST_F(ChannelStrip, TrimReadsPlusZeroBelowAHundredthAndDimsOnlyAtZero) {
  auto view = strip(Speaker::R);
  // The text is rounded to one decimal and -0.04 loses its minus sign there, but the colour
  // depends on the exact value. The readout therefore says zero in the normal colour, which tells
  // a tiny trim from none.
  edit([](SpeakerConfig& c) { c.settings[Speaker::R].trimDb = -0.04; });
  EXPECT_EQ(view->trimReadout()->text(), "+0.0 dB");
  EXPECT_EQ(view->trimReadout()->palette().color(QPalette::WindowText), Theme::text);
  edit([](SpeakerConfig& c) { c.settings[Speaker::R].trimDb = 0; });
  EXPECT_EQ(view->trimReadout()->palette().color(QPalette::WindowText), Theme::dim);
}

TEST_F(ChannelStrip, TrimFaderDragsWithAndWithoutAltAndDoubleClickResets) {
  auto view = strip(Speaker::L);
  VFader& fader = *view->trimFader();
  const double travel = fader.travel();
  sendMouse(fader, QEvent::MouseButtonPress, {22, 200});
  sendMouse(fader, QEvent::MouseMove, {22, 200 - travel / 2});
  // Moving up makes y smaller, so the distance passed on is negative for a louder trim. The first
  // argument is the trim at the press, 0 dB.
  EXPECT_EQ(setting(Speaker::L).trimDb, ConsoleMath::faderValue(0, -40, 12, -travel / 2, travel, 1, 0.5));
  // The pointer stays where it was and only Alt is added. The expected value again starts from the
  // 0 dB at the press, with a factor of 0.2 instead of 1, so the fader recomputes from the start
  // of the drag and does not add to its last value.
  sendMouse(fader, QEvent::MouseMove, {22, 200 - travel / 2}, Qt::AltModifier);
  EXPECT_EQ(setting(Speaker::L).trimDb, ConsoleMath::faderValue(0, -40, 12, -travel / 2, travel, 0.2, 0.5));
  sendMouse(fader, QEvent::MouseButtonRelease, {22, 200 - travel / 2});
  EXPECT_EQ(view->trimReadout()->text(), ChannelStripLook::trimText(setting(Speaker::L).trimDb));

  // The double click lands well away from the press above, yet the trim becomes exactly 0: the
  // reset does not depend on where the fader is hit.
  sendMouse(fader, QEvent::MouseButtonDblClick, {22, 50});
  sendMouse(fader, QEvent::MouseButtonRelease, {22, 50});
  EXPECT_EQ(setting(Speaker::L).trimDb, 0.0);
  EXPECT_EQ(view->trimReadout()->text(), "+0.0 dB");
}

TEST_F(ChannelStrip, DelayFieldDragsAMillisecondPerTwentyPointsAndATenthWithAlt) {
  auto view = strip(Speaker::C);
  ScrubNumber& field = *view->delayField();
  sendMouse(field, QEvent::MouseButtonPress, {30, 11});
  // 20 points up at 1 ms per 20 points gives 1.0 ms. With Alt, the same distance from the press
  // gives a tenth of that, 0.1 ms, and not 1.1 ms, since each move is measured from the press.
  sendMouse(field, QEvent::MouseMove, {30, 11 - 20});
  EXPECT_DOUBLE_EQ(setting(Speaker::C).delayMs, 1.0);
  sendMouse(field, QEvent::MouseMove, {30, 11 - 20}, Qt::AltModifier);
  EXPECT_DOUBLE_EQ(setting(Speaker::C).delayMs, 0.1);
  // 40 points below the press would be -2 ms from a start of 0, so the lower limit takes effect.
  sendMouse(field, QEvent::MouseMove, {30, 11 + 40});
  EXPECT_DOUBLE_EQ(setting(Speaker::C).delayMs, 0.0) << "clamped at 0 ms";
  sendMouse(field, QEvent::MouseButtonRelease, {30, 11 + 40});
  // A delay other than zero is needed here, because the drag above ended at 0 and a reset from
  // there would show nothing.
  edit([](SpeakerConfig& c) { c.settings[Speaker::C].delayMs = 7.3; });
  EXPECT_EQ(field.valueText(), "7.3");
  sendMouse(field, QEvent::MouseButtonDblClick, {30, 11});
  EXPECT_EQ(setting(Speaker::C).delayMs, 0.0);
}

TEST_F(ChannelStrip, PolarityAndMuteFlipTheStoredFieldsAndMuteOutlinesTheStrip) {
  auto view = strip(Speaker::LFE);
  view->polarityButton()->click();
  EXPECT_TRUE(setting(Speaker::LFE).invert);
  EXPECT_TRUE(view->polarityButton()->isOn());
  view->polarityButton()->click();
  EXPECT_FALSE(setting(Speaker::LFE).invert);

  // The outline is read before the click too, so the red one below can only come from the mute and
  // not from the polarity changes.
  EXPECT_EQ(view->outline(), Theme::stroke);
  view->muteButton()->click();
  EXPECT_TRUE(setting(Speaker::LFE).mute);
  EXPECT_TRUE(view->muteButton()->isOn());
  EXPECT_EQ(view->outline(), Theme::withOpacity(Theme::danger, 0.5));
  // Stored at once: a new store on the same defaults reads it.
  SpeakerStore reread(defaults);
  EXPECT_TRUE(reread.config()->settings.at(Speaker::LFE).mute);
}

TEST_F(ChannelStrip, SoloAddsEachSpeakerAndASecondClickRemovesOnlyThatOne) {
  auto l = strip(Speaker::L);
  auto c = strip(Speaker::C);
  l->soloButton()->click();
  c->soloButton()->click();
  // The soloed set belongs to the coordinator and both strips read it, which is why the click on
  // one strip adds to the other's choice instead of replacing it.
  EXPECT_EQ(audio->soloed(), (std::set<Speaker>{Speaker::L, Speaker::C}));
  EXPECT_TRUE(l->soloButton()->isOn());
  EXPECT_TRUE(c->soloButton()->isOn());
  l->soloButton()->click();
  EXPECT_EQ(audio->soloed(), std::set<Speaker>{Speaker::C});
  EXPECT_FALSE(l->soloButton()->isOn());
  EXPECT_TRUE(c->soloButton()->isOn());
}

TEST_F(ChannelStrip, TwoSpeakersOnOneChannelShareTheTestAndAThirdMovesIt) {
  // L is already on output 1, so both speakers now share it. The running test is known by its
  // channel and not by its speaker: both buttons light up, and a click on either one stops the
  // noise.
  edit([](SpeakerConfig& c) { c.settings[Speaker::R].channel = 1; });
  auto l = strip(Speaker::L);
  auto r = strip(Speaker::R);
  auto c = strip(Speaker::C);
  l->testButton()->click();
  EXPECT_EQ(audio->testChannel(), 1);
  EXPECT_EQ(audio->output().controls().testChannel, 0);
  EXPECT_TRUE(l->testButton()->isOn());
  EXPECT_TRUE(r->testButton()->isOn());
  r->testButton()->click();
  EXPECT_FALSE(audio->testChannel()) << "either button stops it";
  EXPECT_FALSE(l->testButton()->isOn());

  l->testButton()->click();
  // C is on output 3. Clicking it while channel 1 is playing moves the test directly, with no
  // click to stop it first.
  c->testButton()->click();
  EXPECT_EQ(audio->testChannel(), 3) << "the noise moves to the third strip's channel";
  EXPECT_FALSE(l->testButton()->isOn());
  EXPECT_TRUE(c->testButton()->isOn());
}

TEST_F(ChannelStrip, MeterFollowsTheAssignedChannelsPeakAtEachStatisticsTick) {
  auto l = strip(Speaker::L);
  auto r = strip(Speaker::R);
  l->show();  // strips follow the statistics while they are on screen
  r->show();
  audio->playTest(1);
  // The order matters: the noise must be requested, then rendered, and only then does the tick
  // publish the peaks that the meters show.
  world->runCycles(40);
  audio->statusTick();
  EXPECT_GT(l->meter()->db(), -60) << "the noise reaches output 1";
  EXPECT_EQ(l->meter()->db(), audio->peakDb(1));
  EXPECT_EQ(r->meter()->db(), audio->peakDb(2));
  // R sits on output 2, which gets no noise, so its meter shows that the strips do not share one
  // level.
  EXPECT_LT(r->meter()->db(), -100);
}

TEST_F(ChannelStrip, EqualiserButtonFollowsTheSwitchAndTheBandsAndAsksForTheSheet) {
  auto view = strip(Speaker::Ltf);
  EXPECT_FALSE(view->eqButton()->active());
  EQBand band;
  // The new band is enabled by default and the speaker's equaliser switch is already on, so adding
  // the band is enough to light the button.
  band.gainDb = 6;
  edit([&](SpeakerConfig& c) { c.settings[Speaker::Ltf].eq = {band}; });
  EXPECT_TRUE(view->eqButton()->active());
  EXPECT_EQ(view->eqButton()->bands().size(), 1u);
  // Only the switch changes; the band stays stored. The button gets an empty list all the same, so
  // its curve matches what is heard.
  edit([&](SpeakerConfig& c) { c.settings[Speaker::Ltf].eqEnabled = false; });
  EXPECT_FALSE(view->eqButton()->active()) << "off, even with an enabled band";
  EXPECT_TRUE(view->eqButton()->bands().empty()) << "a flat curve";
  // The request must go out even while the equaliser is off. The fixture's callback records the
  // speaker in eqRequests.
  view->eqButton()->click();
  EXPECT_EQ(eqRequests, std::vector<Speaker>{Speaker::Ltf});
}

// The main window keeps every strip and control across configuration changes: a drag on one
// strip's trim goes on while another control changes the configuration.
TEST_F(ChannelStrip, ATrimDragGoesOnAcrossAConfigurationChangeMadeByAnotherControl) {
  MainView view(shared());
  view.resize(1820, 820);
  view.show();
  view.activateWindow();
  // If the window does not come up in time the test ends here, since a drag in a window that is
  // not on screen would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const auto strips = view.strips();
  ASSERT_EQ(strips.size(), 12u);
  VFader* fader = strips[0]->trimFader();
  const double travel = fader->travel();
  const QPoint press(fader->width() / 2, fader->height() / 2);

  QTest::mousePress(fader, Qt::LeftButton, {}, press);
  QTest::mouseMove(fader, press - QPoint(0, 40));
  const double first = setting(Speaker::L).trimDb;
  EXPECT_EQ(first, ConsoleMath::faderValue(0, -40, 12, -40, travel, 1, 0.5));

  // Both changes fall between the press and the release, so the configuration is written twice
  // while the fader is still held.
  strips[1]->muteButton()->click();  // another control writes the configuration
  item(strips[2]->channelMenu(), "9 · Headphones L")->trigger();
  ASSERT_TRUE(setting(Speaker::R).mute);
  ASSERT_EQ(setting(Speaker::C).channel, 9);
  test::settle();  // the coordinator takes the new configuration
  // The lists hold pointers, so a strip that was rebuilt to look the same would fail here.
  // Destroying the held fader would also end the drag.
  EXPECT_EQ(view.strips(), strips) << "no strip was rebuilt";
  EXPECT_EQ(strips[0]->trimFader(), fader) << "nor its fader";
  EXPECT_TRUE(fader->dragging());

  // Beyond the fader's own rectangle: the pressed widget keeps the mouse.
  const QPoint outside = press - QPoint(0, fader->height());
  // The press was at the middle of the fader, so a full height above it lies half a height past
  // the top edge. The trim stops at its upper limit of 12 dB.
  QTest::mouseMove(fader, outside);
  EXPECT_EQ(setting(Speaker::L).trimDb, 12.0) << "the drag went on from its start, to the top";
  // Coming back to 80 points above the press gives the value for -80 from the starting 0 dB: what
  // was overshot beyond the limit is not carried along.
  QTest::mouseMove(fader, press - QPoint(0, 80));
  EXPECT_EQ(setting(Speaker::L).trimDb, ConsoleMath::faderValue(0, -40, 12, -80, travel, 1, 0.5));
  QTest::mouseRelease(fader, Qt::LeftButton, {}, press - QPoint(0, 80));
  EXPECT_FALSE(fader->dragging());
  EXPECT_TRUE(setting(Speaker::R).mute) << "the other control's change stays";
}

TEST_F(ChannelStrip, StripsAreRebuiltOnlyWhenTheLayoutChanges) {
  MainView view(shared());
  const auto before = view.strips();
  // A trim change goes through the same store as a layout change, but it must leave the strips as
  // they are.
  edit([](SpeakerConfig& c) { c.settings[Speaker::L].trimDb = -3; });
  EXPECT_EQ(view.strips(), before);
  // 5.1 has six speakers, so the twelve strips must be replaced, in the layout's order from L to
  // Rs.
  edit([](SpeakerConfig& c) { c.layout = SpeakerLayout::s51; });
  ASSERT_EQ(view.strips().size(), 6u);
  EXPECT_EQ(view.strips()[0]->speaker(), Speaker::L);
  EXPECT_EQ(view.strips()[5]->speaker(), Speaker::Rs);
}

// Switching the header's interface to another one with the same layout keeps the strips, and
// each strip names its channel as the new interface does.
TEST_F(ChannelStrip, SwitchingToAnotherInterfaceRenamesTheChannelsOnTheLiveStrips) {
  edit([](SpeakerConfig& c) {
    c.layout = SpeakerLayout::stereo;
    // The settings of the 7.1.4 configuration are dropped before the two stereo speakers are
    // placed, so no old channel stays behind.
    c.settings = {};
    test::placeOnOutputs(c);
  });
  MainView view(shared());
  view.resize(1400, 820);
  view.show();
  test::settle();
  const auto strips = view.strips();
  ASSERT_EQ(strips.size(), 2u);
  ASSERT_EQ(strips[0]->channelButton()->name(), "Line Out 1");

  HeaderBar& header = *view.headerBar();
  // The menu is not opened here, so it is filled by hand before its entries are searched.
  header.fillDeviceMenu();
  QAction* builtIn = item(header.deviceEntries(), "Altavoces integrados · 2 salidas");
  ASSERT_NE(builtIn, nullptr);
  builtIn->trigger();
  // The switch may reach the store some time after the trigger, so the test waits up to five
  // seconds for the new identifier; settling afterwards lets the views follow.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return store.config() && store.config()->deviceUID == "BuiltInSpeakerDevice"; }, 5000));
  test::settle();
  // The loop below uses the strip pointers taken before the switch, so the test must stop here if
  // they were replaced.
  ASSERT_EQ(view.strips(), strips) << "same layout: the strips stay";
  ASSERT_EQ(store.config()->layout, SpeakerLayout::stereo);
  const char* names[] = {"Salida 1", "Salida 2"};
  for (std::size_t i = 0; i < strips.size(); ++i) {
    const int channel = setting(strips[i]->speaker()).channel;
    // Channels count from 1 and names from 0. An unassigned speaker, channel 0, would read before
    // the start of names.
    ASSERT_GE(channel, 1);
    EXPECT_EQ(strips[i]->channelButton()->title(), QStringLiteral("OUT %1").arg(channel));
    EXPECT_EQ(strips[i]->channelButton()->name(), names[channel - 1]) << i;
    EXPECT_EQ(titles(strips[i]->channelMenu()),
              (QStringList{"Sin asignar", "—", "1 · Salida 1", "2 · Salida 2"}));
  }
  uitest::saveArtifact(view.grab().toImage(), QStringLiteral("console-strips-after-interface-switch.png"));
}
