/*
 * Checks the header bar's texts, menus, pills and buttons against the shared store, audio and
 * devices, and how it picks one of three levels by width. For each level the bar gives an ideal
 * width without its side padding; the widest level that fits is taken, and the narrowest when none
 * does. Changes go through the store or the audio system, or through a click or menu entry, and
 * settle() must run before the bar is read, because it follows them through events. Some tests
 * place the bar in a MainView, where the real calibrations menu takes part in the fitting.
 */
#include <QAction>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "shell/MainView.h"
#include "shell/console/HeaderBar.h"
#include "shell/console/MenuButton.h"
#include "shell/console/MenuLabel.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/StatusPill.h"
#include "shell/kit/SymbolButton.h"
#include "HeaderFits.h"
#include "shell/sheets/PanelFixture.h"
#include "shell/sheets/ProfileMenu.h"

using namespace ambio;
using namespace ambio::test;

namespace {

class HeaderBarTest : public PanelTest {
 protected:
  // The default width leaves ample room for the long texts; a test of the narrow levels passes a
  // small width or resizes the bar later.
  std::unique_ptr<HeaderBar> open(int width = 1800) {
    auto bar = std::make_unique<HeaderBar>(shared());
    bar->resize(width, bar->sizeHint().height());
    bar->show();
    settle();
    return bar;
  }
  void publish() {
    // Waits for the capture work already queued, so that the tick reports its outcome and not the
    // state before it.
    audio->output().captureQueue().sync([] {});
    audio->statusTick();
    settle();
  }
  static QStringList entryTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    return texts;
  }
  // Finds the first entry with exactly this text, the count of outputs included, or returns null.
  // The callers trigger the result directly, so the text they pass must be one that the menu
  // holds.
  static QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  }
};

TEST_F(HeaderBarTest, WithoutConfigurationOnlyTheChecklistIsOffered) {
  auto bar = open();
  EXPECT_EQ(bar->deviceMenu()->face()->value(), QStringLiteral("Elegir…"));
  EXPECT_EQ(bar->layoutMenu()->face()->value(), QStringLiteral("—"));
  EXPECT_FALSE(bar->layoutMenu()->isEnabled());
  EXPECT_FALSE(bar->calibrateButton()->isEnabled());
  EXPECT_TRUE(bar->setupButton()->isEnabled());
  EXPECT_EQ(bar->capturePill()->text(), QStringLiteral("Sin calibrar"));
  EXPECT_EQ(bar->capturePill()->color(), Theme::faint);
  // The menu is never opened here, so its entries have to be filled by hand before they can be
  // read.
  bar->fillDeviceMenu();
  // A visible icon marks the configured interface; with no configuration no entry may carry it.
  for (QAction* a : bar->deviceEntries()->actions()) EXPECT_FALSE(a->isIconVisibleInMenu());
  EXPECT_FALSE(bar->currentDevice());
}

TEST_F(HeaderBarTest, InterfaceMenuListsMultiOutputDevicesAndSwitchesTheSystemOutput) {
  configure(fiveOne());
  auto bar = open();
  EXPECT_EQ(bar->deviceMenu()->face()->value(), QStringLiteral("Studio 6"));
  ASSERT_TRUE(bar->currentDevice());
  bar->fillDeviceMenu();
  // The fixture's order of devices is kept, and an interface with as few as two outputs is still
  // listed.
  EXPECT_EQ(entryTexts(bar->deviceEntries()),
            (QStringList{"Built-in Output · 2 salidas", "Studio 6 · 6 salidas", "Other 8 · 8 salidas",
                         "Aux 2 · 2 salidas"}));
  EXPECT_TRUE(entry(bar->deviceEntries(), "Studio 6 · 6 salidas")->isIconVisibleInMenu());
  EXPECT_FALSE(entry(bar->deviceEntries(), "Other 8 · 8 salidas")->isIconVisibleInMenu());

  // The configured one changes nothing, not even the system output.
  entry(bar->deviceEntries(), "Studio 6 · 6 salidas")->trigger();
  // The list is read again so that the check sees the output now in force and not one remembered
  // from before the click.
  devices.refreshDevices();
  EXPECT_EQ(devices.defaultOutput(), id("built-in"));

  // The spy starts after the click on the configured entry, so it counts only what the real switch
  // causes.
  QSignalSpy deviceChanged(bar.get(), &HeaderBar::currentDeviceChanged);
  entry(bar->deviceEntries(), "Other 8 · 8 salidas")->trigger();
  settle();
  ASSERT_TRUE(store.config());
  EXPECT_EQ(store.config()->deviceUID, QStringLiteral("other-8"));
  devices.refreshDevices();
  EXPECT_EQ(devices.defaultOutput(), id("other-8"));
  EXPECT_EQ(bar->deviceMenu()->face()->value(), QStringLiteral("Other 8"));
  // One switch may be announced more than once, as the configuration and the system output both
  // change; that it is announced at all is what counts.
  EXPECT_GE(deviceChanged.count(), 1);
}

TEST_F(HeaderBarTest, UnpluggedInterfaceReadsChooseAndOnlyTheLayoutChanges) {
  configure(fiveOne(QStringLiteral("gone")));
  auto bar = open();
  EXPECT_EQ(bar->deviceMenu()->face()->value(), QStringLiteral("Elegir…"));
  EXPECT_FALSE(bar->currentDevice());
  // The layout can still be stored, but suggested settings are worked out from a device, so
  // speakers new to 7.1 get none until an interface is there.
  bar->chooseLayout(SpeakerLayout::s71);
  ASSERT_TRUE(store.config());
  EXPECT_EQ(store.config()->layout, SpeakerLayout::s71);
  EXPECT_FALSE(store.config()->settings.contains(Speaker::Lrs)) << "no suggestion without a device";
}

TEST_F(HeaderBarTest, LayoutChangesAddOnlyMissingSpeakersAndKeepTheRest) {
  // Eight outputs are enough for 7.1, so the two speakers added later can have suggested channels.
  // The trim and delay set here differ from the suggestion and would show if the change wrote over
  // them.
  SpeakerConfig config = fiveOne(QStringLiteral("other-8"));
  config.settings[Speaker::L].trimDb = -2.5;
  config.settings[Speaker::Rs].delayMs = 4;
  configure(config);
  auto bar = open();
  EXPECT_EQ(entryTexts(bar->layoutEntries()),
            (QStringList{"2.0", "2.1", "5.1", "7.1", "5.1.2", "5.1.4", "7.1.2", "7.1.4"}));

  entry(bar->layoutEntries(), "7.1")->trigger();
  ASSERT_TRUE(store.config());
  auto after71 = *store.config();
  EXPECT_EQ(after71.layout, SpeakerLayout::s71);
  for (Speaker s : {Speaker::L, Speaker::R, Speaker::C, Speaker::LFE, Speaker::Ls, Speaker::Rs}) {
    EXPECT_EQ(after71.settings.at(s), config.settings.at(s)) << s.rawValue().toStdString();
  }
  // The expected values come from the same device and layout, so the two added speakers must match
  // a fresh suggestion in full.
  const SpeakerConfig suggested = SpeakerConfig::suggested(*bar->currentDevice(), SpeakerLayout::s71);
  EXPECT_EQ(after71.settings.at(Speaker::Lrs), suggested.settings.at(Speaker::Lrs));
  EXPECT_EQ(after71.settings.at(Speaker::Rrs), suggested.settings.at(Speaker::Rrs));

  // A setting made in 7.1 survives the way back to 5.1 and is found again.
  SpeakerConfig edited = after71;
  // 5.1 has no Lrs, but its entry stays in the settings while that layout is chosen. Were it
  // dropped, the return to 7.1 would bring back the suggested trim in place of 3.
  edited.settings[Speaker::Lrs].trimDb = 3;
  configure(edited);
  entry(bar->layoutEntries(), "5.1")->trigger();
  EXPECT_EQ(store.config()->layout, SpeakerLayout::s51);
  EXPECT_EQ(store.config()->settings.at(Speaker::Lrs).trimDb, 3);
  entry(bar->layoutEntries(), "7.1")->trigger();
  EXPECT_EQ(store.config()->settings.at(Speaker::Lrs).trimDb, 3);
  EXPECT_EQ(store.config()->settings.at(Speaker::L).trimDb, -2.5);
  EXPECT_EQ(bar->layoutMenu()->face()->value(), QStringLiteral("7.1"));
}

TEST_F(HeaderBarTest, ResizingWalksThroughTheThreeLevels) {
  configure(fiveOne());
  publish();
  auto bar = open();
  // The output pill hides at level 2 only while the output runs, so the checks below need it
  // running.
  ASSERT_TRUE(audio->stats().running);
  // The ideal widths cover the contents alone, so the padding of both sides is added to get a
  // width for the bar. Rounding up gives the first whole pixel that fits: a sum of 1300.4 gives
  // 1301, and 1300 is already too narrow.
  const double pad = 2 * HeaderBar::padX;
  const int w0 = static_cast<int>(std::ceil(bar->idealWidth(0) + pad));
  const int w1 = static_cast<int>(std::ceil(bar->idealWidth(1) + pad));
  // Each level must be narrower than the one before, or a bar one pixel short of a level would
  // find no better one to go to.
  ASSERT_LT(bar->idealWidth(1), bar->idealWidth(0));
  ASSERT_LT(bar->idealWidth(2), bar->idealWidth(1));

  bar->resize(w0, bar->height());
  settle();
  EXPECT_EQ(bar->level(), 0);
  EXPECT_EQ(bar->calibrateButton()->text(), QStringLiteral("Calibrar sala"));
  EXPECT_EQ(bar->setupButton()->text(), QStringLiteral("Primeros pasos"));
  EXPECT_EQ(bar->deviceMenu()->face()->maxWidth(), 210);
  EXPECT_FALSE(bar->outputPill()->isHidden());

  // One pixel less than level 0 needs is enough: the buttons lose their text, and the interface's
  // name may take 150 px instead of 210.
  bar->resize(w0 - 1, bar->height());
  settle();
  EXPECT_EQ(bar->level(), 1);
  EXPECT_TRUE(bar->calibrateButton()->text().isEmpty());
  EXPECT_TRUE(bar->setupButton()->text().isEmpty());
  EXPECT_EQ(bar->deviceMenu()->face()->maxWidth(), 150);
  EXPECT_EQ(bar->outputPill()->text(), QStringLiteral("Salida activa"));

  bar->resize(w1 - 1, bar->height());
  settle();
  EXPECT_EQ(bar->level(), 2);
  EXPECT_EQ(bar->deviceMenu()->face()->maxWidth(), 120);
  EXPECT_TRUE(bar->outputPill()->isHidden()) << "a running output is not shown at level 2";
  // The tooltip keeps the whole sentence when the pill shortens its text; it is held here to
  // compare with the pill once the bar is wide again.
  const QString longCapture = bar->capturePill()->toolTip();
  EXPECT_NE(bar->capturePill()->text(), longCapture);
  EXPECT_FALSE(longCapture.isEmpty());

  bar->resize(300, bar->height());
  settle();
  EXPECT_EQ(bar->level(), 2) << "nothing fits: the narrowest";

  // The level depends on the present width alone, not on the one before, so a single resize goes
  // from level 2 straight to 0.
  bar->resize(w0 + 200, bar->height());
  settle();
  EXPECT_EQ(bar->level(), 0) << "widening switches back at once";
  EXPECT_EQ(bar->capturePill()->text(), longCapture);
}

// Nothing is configured, so the output does not run. Unlike a running output, which level 2 leaves
// out, a stopped one keeps its pill even there.
TEST_F(HeaderBarTest, StoppedOutputShowsAtEveryLevel) {
  auto bar = open(400);
  EXPECT_EQ(bar->level(), 2);
  EXPECT_FALSE(bar->outputPill()->isHidden());
  EXPECT_EQ(bar->outputPill()->text(), QStringLiteral("Salida detenida"));
  EXPECT_EQ(bar->outputPill()->color(), Theme::danger);
}

TEST_F(HeaderBarTest, BypassPillTurnsBypassOffAndShortensAtTheNarrowestLevel) {
  configure(fiveOne());
  auto bar = open();
  EXPECT_TRUE(bar->bypassPill()->isHidden());
  // The pill's text checked below is the one for bypass without matching, so matching is turned
  // off before bypass comes on.
  audio->setBypassMatched(false);
  audio->setBypass(true);
  settle();
  ASSERT_FALSE(bar->bypassPill()->isHidden());
  EXPECT_EQ(bar->bypassPillFace()->text(), QStringLiteral("Bypass · sin calibración"));
  EXPECT_EQ(bar->volumeReadout()->palette().color(QPalette::WindowText), Theme::faint);
  EXPECT_EQ(bar->bypassPill()->toolTip(), HeaderBar::bypassToolTip);

  bar->resize(400, bar->height());
  settle();
  EXPECT_EQ(bar->bypassPillFace()->text(), QStringLiteral("Bypass"));

  QTest::mouseClick(bar->bypassPill(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(audio->bypass());
  EXPECT_TRUE(bar->bypassPill()->isHidden());
}

TEST_F(HeaderBarTest, MuteButtonTogglesAndColoursTheReadout) {
  configure(fiveOne());
  // Set before the bar exists, so the first text has to come from the present volume and not from
  // a change; the later -60 tests the change.
  audio->setVolumeDb(-12.3);
  auto bar = open();
  EXPECT_EQ(bar->volumeReadout()->text(), QStringLiteral("-12.3 dB"));
  EXPECT_EQ(bar->muteButton()->symbol(), QStringLiteral("speaker.wave.2.fill"));
  EXPECT_EQ(bar->muteButton()->toolTip(), QStringLiteral("Silenciar todo (⇧⌘M)"));

  // Bypass gives the readout a colour of its own, so with both on the test can tell which of the
  // two wins.
  audio->setBypassMatched(false);
  audio->setBypass(true);
  QTest::mouseClick(bar->muteButton(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(audio->muted());
  EXPECT_EQ(bar->muteButton()->symbol(), QStringLiteral("speaker.slash.fill"));
  EXPECT_EQ(bar->muteButton()->color(), Theme::danger);
  EXPECT_EQ(bar->volumeReadout()->palette().color(QPalette::WindowText), Theme::danger)
      << "mute wins over the bypass colour";

  QTest::mouseClick(bar->muteButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(audio->muted());
  // At this volume the readout gives up the number and shows minus infinity, not "-60.0 dB".
  audio->setVolumeDb(-60);
  settle();
  EXPECT_EQ(bar->volumeReadout()->text(), QStringLiteral("−∞"));
}

TEST_F(HeaderBarTest, ButtonsOpenTheWizardAndTheChecklistInTheMainView) {
  configure(fiveOne());
  defaults.set(MainView::setupShownKey, true);
  MainView view(shared());
  view.resize(1600, 900);
  view.show();
  settle();
  QTest::mouseClick(view.headerBar()->calibrateButton(), Qt::LeftButton);
  EXPECT_TRUE(view.showCalibration());
  QTest::mouseClick(view.headerBar()->setupButton(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(view.showSetup());
  // The checklist is closed and its events are run while the view still exists.
  view.setShowSetup(false);
  settle();
}

TEST_F(HeaderBarTest, HostsTheCalibrationsMenuBetweenTheOtherMenus) {
  configure(fiveOne());
  auto bar = open();
  const double before = bar->idealWidth(0);
  // Made without a parent; the bar becomes its parent when it takes the menu in, and by Qt's rules
  // deletes it with itself.
  auto* menu = new QWidget;
  menu->setFixedSize(150, 40);
  bar->setCalibrationsMenu(menu);
  settle();
  EXPECT_EQ(bar->calibrationsMenu(), menu);
  EXPECT_EQ(menu->parentWidget(), bar.get());
  // The menu adds its own 150 px and one gap of 14 px, so the ideal width grows by 164.
  EXPECT_DOUBLE_EQ(bar->idealWidth(0), before + 150 + 14);
  EXPECT_GT(menu->x(), bar->deviceMenu()->x());
  EXPECT_LT(menu->x(), bar->layoutMenu()->x());
}

// Every fader step writes the configuration; the bar measures its texts again only when a
// width it fits by has changed, such as the calibrations menu's after a rename.
TEST_F(HeaderBarTest, ConfigurationChangesFitAgainWhenAWidthChanged) {
  configure(fiveOne());
  auto bar = open();
  auto* menu = new QWidget;
  menu->setFixedSize(150, 40);
  bar->setCalibrationsMenu(menu);
  // The bar is made just wide enough for level 0, with less than a pixel to spare, so any wider
  // content has to cost a level.
  bar->resize(static_cast<int>(std::ceil(bar->idealWidth(0) + 2 * HeaderBar::padX)), bar->height());
  settle();
  ASSERT_EQ(bar->level(), 0);
  // Each set() stores a whole new configuration, as a fader step does. This one changes no width,
  // so the level has to stay.
  const auto trim = store.binding(Speaker::L, &SpeakerSetting::trimDb);
  trim.set(-3);
  settle();
  EXPECT_EQ(bar->level(), 0);

  // The menu grows by 250 px, and the next fader step follows; the level is read after both, when
  // the bar must have measured again.
  menu->setFixedSize(400, 40);
  trim.set(-4);
  settle();
  EXPECT_GT(bar->level(), 0);

  // The menu goes back to 150 px, so what can still differ from the first fit is the layout's
  // name.
  menu->setFixedSize(150, 40);
  SpeakerConfig wider = *store.config();
  wider.layout = SpeakerLayout::s71;  // the layout menu's value changes too
  configure(wider);
  EXPECT_EQ(bar->layoutMenu()->face()->value(), QStringLiteral("7.1"));
  std::array<double, HeaderDecisions::levelCount> ideal{};
  for (int l = 0; l < HeaderDecisions::levelCount; ++l) ideal[static_cast<std::size_t>(l)] = bar->idealWidth(l);
  // Whether "7.1" is wider than "5.1" depends on the font, so the expected level is worked out
  // from the bar's present ideal widths, without the padding, instead of being written down.
  EXPECT_EQ(bar->level(), HeaderDecisions::level(bar->width() - 2 * HeaderBar::padX, ideal));
  EXPECT_LT(bar->level(), 2);
}

// A calibration renamed or created with a long name widens the calibrations menu: the bar takes
// the level that fits at once, and a short name gives the wider level back.
TEST_F(HeaderBarTest, ACalibrationsNameChoosesTheLevelAgain) {
  configure(fiveOne());
  store.createProfile(QStringLiteral("Sala"), SpeakerLayout::s51, true, std::nullopt);
  settle();
  MainView view(shared());
  view.resize(1820, 820);
  view.show();
  settle();
  HeaderBar& bar = *view.headerBar();
  // The window as wide as level 0 needs with the short name, so that a long one cannot fit it.
  const int margins = view.width() - bar.width();
  view.resize(static_cast<int>(std::ceil(bar.idealWidth(0) + 2 * HeaderBar::padX)) + margins, 820);
  settle();
  ASSERT_EQ(bar.level(), 0);
  ASSERT_TRUE(fits(bar));

  const QString longName = QStringLiteral("Sala principal de escucha con Atmos");
  // The steps build on each other: the short name has to undo the first step, so that the last one
  // starts from level 0 again.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool narrower;
  } steps[] = {
      {"renamed long", [&] { store.rename(store.activeProfile()->id, longName); }, true},
      {"renamed short", [&] { store.rename(store.activeProfile()->id, QStringLiteral("Sala")); }, false},
      {"created long", [&] { store.createProfile(longName, SpeakerLayout::s51, true, std::nullopt); }, true},
  };
  for (const Step& step : steps) {
    step.act();
    settle();
    // Looked up again in each step, so no pointer from before a change of calibration is used.
    auto* menu = qobject_cast<ProfileMenu*>(bar.calibrationsMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->faceValue(), store.activeProfile()->name) << step.what;
    // Only leaving level 0 is asked for; how far the long name pushes the bar depends on the font.
    EXPECT_EQ(bar.level() > 0, step.narrower) << step.what;
    EXPECT_TRUE(fits(bar)) << step.what;
  }
}

// Built with bypass already on, before its window first shows (the screenshot harness's
// "--bypass"): the pill keeps the whole of its text.
TEST_F(HeaderBarTest, BypassOnBeforeTheWindowShowsKeepsThePillsWholeText) {
  configure(fiveOne());
  // Bypass is on before the view is built, so no later change of it can make the bar measure the
  // pill again: the first layout has to be right.
  audio->setBypassMatched(false);
  audio->setBypass(true);
  QWidget window(nullptr, Qt::FramelessWindowHint | Qt::Tool);
  // The window goes through showing and layout as usual, but does not appear on the screen.
  window.setAttribute(Qt::WA_DontShowOnScreen);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new MainView(shared());
  layout->addWidget(view);
  window.setFixedSize(1820, 820);
  window.show();
  settle();
  HeaderBar& bar = *view->headerBar();
  ASSERT_EQ(bar.level(), 0);
  EXPECT_EQ(bar.bypassPillFace()->text(), QStringLiteral("Bypass · sin calibración"));
  // The button must be at least as wide as its text asks for, and the face must fill the button,
  // or the text would be cut although level 0 was chosen.
  EXPECT_GE(bar.bypassPill()->width(), bar.bypassPillFace()->sizeHint().width());
  EXPECT_EQ(bar.bypassPillFace()->width(), bar.bypassPill()->width());
  EXPECT_TRUE(fits(bar));
  uitest::saveArtifact(bar.grab().toImage(), QStringLiteral("header-bypass-at-start.png"));
}

TEST(HeaderMenuLabel, CutsTheValueAtItsWidestAndGrowsWithIt) {
  MenuLabel* label = HeaderBar::menuLabel(QStringLiteral("Interfaz"),
                                          QStringLiteral("Una interfaz con un nombre larguísimo de verdad"), 120);
  // The label comes back without a parent, so the test owns it and deletes it at the end.
  std::unique_ptr<MenuLabel> owner(label);
  EXPECT_TRUE(label->shownValue().endsWith(QStringLiteral("…")));
  // The width with the name cut at 120 px. Raising the limit to 210 shows more of the same name,
  // while a short value takes only the room it needs and so ends up below this width.
  const int narrow = label->sizeHint().width();
  label->setMaxWidth(210);
  EXPECT_GT(label->sizeHint().width(), narrow);
  label->setValue(QStringLiteral("Mini"));
  EXPECT_EQ(label->shownValue(), QStringLiteral("Mini"));
  EXPECT_LT(label->sizeHint().width(), narrow);
}

}  // namespace
