/*
 * Tests the menu bar panel by sending clicks and keys to its controls and checking the audio
 * system, the store and the login item behind them, then changing those directly and checking that
 * the panel follows. Most tests prepare the fixture's state, call open() to build and show a panel
 * on it, and act from there; some change the state afterwards to see the panel update. The
 * interface filter and the volume text are tested as plain functions without a panel.
 */
#include <QComboBox>
#include <QMainWindow>
#include <QPointer>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "shell/app/AmbioApp.h"
#include "shell/app/BundleInfo.h"
#include "shell/app/MenuPanel.h"
#include "shell/kit/ElidedComboBox.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/SymbolButton.h"
#include "shell/kit/ToggleSwitch.h"
#include "shell/app/Updates.h"
#include "audio/plugins/PluginCatalog.h"
#include "platform/plugins/TestPlugins.h"
#include "shell/sheets/PanelFixture.h"

using namespace ambio;
using namespace ambio::test;

namespace {

// The uid doubles as the name, so a test can tell devices apart by that one string.
AudioDevice device(const char* uid, int outputs) {
  AudioDevice d;
  d.uid = QString::fromLatin1(uid);
  d.name = d.uid;
  d.outputChannels = outputs;
  return d;
}

// Keeps the order of the list, which the interface test relies on.
std::vector<QString> uids(const std::vector<AudioDevice>& list) {
  std::vector<QString> out;
  for (const auto& d : list) out.push_back(d.uid);
  return out;
}

// Reads the full item texts, not what is drawn, so shortening in a narrow box does not affect a
// comparison.
std::vector<QString> entries(const QComboBox* box) {
  std::vector<QString> out;
  for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i));
  return out;
}

class MenuPanelTest : public PanelTest {
 protected:
  // The caller owns the panel. Its two callbacks capture the fixture and just count, so the open
  // and quit buttons can be clicked without opening or ending anything. With no Updates given, the
  // panel has no update row.
  std::unique_ptr<MenuPanel> open(Updates* updates = nullptr) {
    auto panel = std::make_unique<MenuPanel>(
        shared(), updates, MenuPanel::Actions{[this] { ++opened; }, [this] { ++quits; }});
    panel->show();
    settle();
    return panel;
  }
  int opened = 0, quits = 0;
};

}  // namespace

TEST(MenuPanelInterfaces, ListedWithTwoOutputsAndASavedOrCurrentConfiguration) {
  // Each device stands for one case: saved, current or neither, with enough outputs or just one.
  // The names are out of alphabetical order so that sorting the result would show.
  const std::vector<AudioDevice> outputs = {device("z-saved", 8), device("mono-current", 1), device("a-unsaved", 2),
                                            device("current", 2), device("b-saved", 6), device("mono-saved", 1)};
  // "a-unsaved" also ends with "saved", so the second condition is needed to keep it out.
  const auto saved = [](const QString& uid) { return uid.endsWith(QStringLiteral("saved")) && !uid.endsWith("unsaved"); };
  SpeakerConfig current;
  current.deviceUID = QStringLiteral("current");
  // "current" has no saved configuration and is listed for being the current one, in its own place
  // and not moved to the front. "mono-saved" is saved but has a single output, so it is left out.
  EXPECT_EQ(uids(MenuPanel::interfaces(outputs, saved, current)),
            (std::vector<QString>{"z-saved", "current", "b-saved"}))
      << "the list's own order, never a one-output device";
  // Being current does not help a device with one output. "current" drops out as well, as it is
  // now neither saved nor current.
  current.deviceUID = QStringLiteral("mono-current");
  EXPECT_EQ(uids(MenuPanel::interfaces(outputs, saved, current)), (std::vector<QString>{"z-saved", "b-saved"}));
  EXPECT_EQ(uids(MenuPanel::interfaces(outputs, saved, std::nullopt)), (std::vector<QString>{"z-saved", "b-saved"}));
}

TEST(MenuPanelReadout, VolumeTextWithoutTheLocale) {
  // The infinity text depends on the value before rounding: -60 and below show it, while -59.96
  // lies above the limit and reads "-60.0 dB" though it rounds to the same number. -0.04 rounds to
  // zero and loses its sign.
  const std::vector<std::pair<double, QString>> cases = {
      {-60.0, QStringLiteral("−∞")},       {-90.0, QStringLiteral("−∞")},
      {-59.96, QStringLiteral("-60.0 dB")}, {-12.34, QStringLiteral("-12.3 dB")},
      {-0.04, QStringLiteral("0.0 dB")},    {0.0, QStringLiteral("0.0 dB")},
  };
  for (const auto& [db, text] : cases) EXPECT_EQ(MenuPanel::volumeText(db), text) << db;
  // Spells out the UTF-8 bytes of the minus sign U+2212 and the infinity sign U+221E. The numeric
  // texts use the plain hyphen instead, and the two are easy to confuse in an editor.
  EXPECT_EQ(MenuPanel::volumeText(-60.0).toUtf8(), QByteArray("\xE2\x88\x92\xE2\x88\x9E"));
}

TEST_F(MenuPanelTest, MuteChangesTheReadoutAndTheSymbolAtOnce) {
  audio->setVolumeDb(-20.5);
  auto panel = open();
  // The cast is unchecked and holds as long as the panel's mute button is a SymbolButton; it gives
  // access to the symbol and colour.
  auto* mute = static_cast<SymbolButton*>(panel->muteButton());
  EXPECT_EQ(panel->readout()->text(), QStringLiteral("-20.5 dB"));
  EXPECT_EQ(panel->readout()->palette().color(QPalette::WindowText), Theme::dim);
  EXPECT_EQ(mute->symbol(), QStringLiteral("speaker.wave.2.fill"));

  QTest::mouseClick(mute, Qt::LeftButton);
  EXPECT_TRUE(audio->muted());
  EXPECT_TRUE(*defaults.boolValue(AudioSystem::mutedKey)) << "stored by the coordinator";
  EXPECT_EQ(panel->readout()->palette().color(QPalette::WindowText), Theme::danger);
  EXPECT_EQ(mute->symbol(), QStringLiteral("speaker.slash.fill"));
  EXPECT_EQ(mute->color(), Theme::danger);

  audio->setMuted(false);  // from elsewhere: the panel follows
  EXPECT_EQ(mute->symbol(), QStringLiteral("speaker.wave.2.fill"));
  EXPECT_EQ(panel->readout()->palette().color(QPalette::WindowText), Theme::dim);
}

TEST_F(MenuPanelTest, VolumeSliderSetsTheVolumeOnEveryStep) {
  audio->setVolumeDb(-10);
  auto panel = open();
  QSlider* slider = panel->volumeSlider();
  EXPECT_EQ(slider->width(), 150);
  // The slider counts in fractions of a decibel, since its value is an int. The -3250 expected for
  // -3.25 dB further down means 1000 steps per dB.
  EXPECT_EQ(slider->value(), -10 * MenuPanel::sliderStepsPerDb);
  slider->setFocus();
  // A page step is 1 dB and an arrow step 0.1 dB: -10 goes to -11, then to -10.9.
  QTest::keyClick(slider, Qt::Key_PageDown);
  EXPECT_DOUBLE_EQ(audio->volumeDb(), -11.0);
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_DOUBLE_EQ(audio->volumeDb(), -10.9);
  EXPECT_EQ(panel->readout()->text(), QStringLiteral("-10.9 dB"));
  // Home goes to the slider's minimum of -60 dB, where the readout changes to the infinity text.
  QTest::keyClick(slider, Qt::Key_Home);
  EXPECT_DOUBLE_EQ(audio->volumeDb(), -60.0);
  EXPECT_EQ(panel->readout()->text(), QStringLiteral("−∞"));

  // -3.25 lies between two arrow steps of 0.1 dB, so a panel that snapped the value to a step and
  // wrote it back would be caught here.
  audio->setVolumeDb(-3.25);  // from elsewhere
  EXPECT_EQ(slider->value(), -3250);
  EXPECT_DOUBLE_EQ(audio->volumeDb(), -3.25) << "a refresh never writes back";
}

TEST_F(MenuPanelTest, DimAndBypassToggleWithTheirTooltips) {
  auto panel = open();
  EXPECT_EQ(panel->dimButton()->toolTip(), QStringLiteral("Atenuar −20 dB"));
  EXPECT_EQ(panel->bypassButton()->toolTip(), QStringLiteral("Bypass: escuchar sin calibración para comparar"));
  EXPECT_EQ(panel->dimButton()->text(), QStringLiteral("DIM"));
  EXPECT_EQ(panel->bypassButton()->text(), QStringLiteral("BYP"));
  QTest::mouseClick(panel->dimButton(), Qt::LeftButton);
  EXPECT_TRUE(audio->dim());
  EXPECT_TRUE(panel->dimButton()->isChecked());
  QTest::mouseClick(panel->bypassButton(), Qt::LeftButton);
  EXPECT_TRUE(audio->bypass());
  QTest::mouseClick(panel->bypassButton(), Qt::LeftButton);
  EXPECT_FALSE(audio->bypass());
  EXPECT_FALSE(panel->bypassButton()->isChecked());
  // Dim was switched on before bypass went on and off, and it is still on: the two are
  // independent.
  EXPECT_TRUE(audio->dim());
}

TEST_F(MenuPanelTest, WithoutAConfigurationOnlyThePickersAreDisabled) {
  auto panel = open();
  EXPECT_FALSE(panel->quickSwitch()->isEnabled());
  EXPECT_FALSE(panel->interfacePicker()->isEnabled());
  EXPECT_EQ(panel->calibrationPicker()->currentIndex(), -1) << "no active calibration: no selection";
  for (QWidget* w : std::initializer_list<QWidget*>{panel->muteButton(), panel->volumeSlider(), panel->dimButton(),
                                                    panel->bypassButton(), panel->loginSwitch(), panel->openButton(),
                                                    panel->quitButton()})
    EXPECT_TRUE(w->isEnabled());
  // Configured after the panel was opened, so the panel has to react to the store's change and not
  // just read it at the start.
  configure(fiveOne());
  EXPECT_TRUE(panel->quickSwitch()->isEnabled()) << "follows the store";
}

TEST_F(MenuPanelTest, InterfacePickerListsSavedAndCurrentInDeviceOrder) {
  // The order is deliberate: configuring the second device leaves the first with a saved
  // configuration and makes the second current. The picker is expected to list them the other way
  // round, by device order and with the device names in place of the uids.
  configure(fiveOne(QStringLiteral("other-8")));
  configure(fiveOne(QStringLiteral("studio-6")));  // other-8 now has a saved configuration
  auto panel = open();
  EXPECT_EQ(entries(panel->interfacePicker()), (std::vector<QString>{"Studio 6", "Other 8"}));
  EXPECT_EQ(panel->interfacePicker()->currentText(), QStringLiteral("Studio 6"));

  // The user picks "Other 8" with the keyboard.
  panel->interfacePicker()->setFocus();
  QTest::keyClick(panel->interfacePicker(), Qt::Key_Down);
  ASSERT_TRUE(store.config());
  EXPECT_EQ(store.config()->deviceUID, QStringLiteral("other-8"));
  // The store changes during the key press, whereas the system output is checked after settle()
  // has let pending work finish.
  settle();
  EXPECT_EQ(devices.defaultOutput(), id("other-8")) << "also the system output";
  EXPECT_EQ(panel->interfacePicker()->currentText(), QStringLiteral("Other 8"));
}

TEST_F(MenuPanelTest, ALongCalibrationNameIsCutWithAnEllipsis) {
  configure(fiveOne());
  const QString name = QStringLiteral("Salón grande con el sofá nuevo, medida de la tarde");
  store.createProfile(name, SpeakerLayout::s51, false, std::nullopt);
  auto panel = open();
  auto* picker = qobject_cast<ElidedComboBox*>(panel->calibrationPicker());
  ASSERT_NE(picker, nullptr);
  const QString entry = picker->currentText();
  // Compared by its start because the entry carries the layout after the name, as in "Sofá · 7.1".
  EXPECT_TRUE(entry.startsWith(name)) << "the entry itself is untouched";
  const QString shown = picker->shownText();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  // Without the ellipsis the shown text must be a beginning of the entry, which means that it was
  // cut at the end and not in the middle.
  EXPECT_TRUE(entry.startsWith(shown.chopped(1))) << shown.toStdString();
}

TEST_F(MenuPanelTest, ChoosingACalibrationStopsTheTestBeforeSwitching) {
  configure(fiveOne());
  store.createProfile(QStringLiteral("Sofá"), SpeakerLayout::s71, false, std::nullopt);
  // A newly created profile becomes the active one, so the active identifier belongs to "Sofá" and
  // the first in the list is the profile that existed before.
  const QUuid second = *store.activeProfileID();
  const QUuid first = store.profiles().front().id;
  ASSERT_NE(first, second);
  auto panel = open();
  QComboBox* picker = panel->calibrationPicker();
  ASSERT_EQ(picker->count(), 2);
  EXPECT_EQ(picker->itemText(1), QStringLiteral("Sofá · 7.1"));
  EXPECT_TRUE(picker->itemText(0).endsWith(QStringLiteral(" · 5.1")));
  EXPECT_EQ(picker->currentIndex(), 1);

  audio->playTest(2);
  ASSERT_TRUE(audio->testChannel());
  // Stays empty if the signal does not arrive, which tells a switch that did not happen from one
  // that happened with the test stopped.
  std::optional<bool> testRunningAtSwitch;
  // The state is sampled while the signal is being sent. Looking after the key press would show
  // that the test had stopped, but not that it stopped before the switch.
  QObject::connect(&store, &SpeakerStore::activeProfileIDChanged, panel.get(),
          [&] { testRunningAtSwitch = audio->testChannel().has_value(); });
  picker->setFocus();
  QTest::keyClick(picker, Qt::Key_Up);
  EXPECT_EQ(store.activeProfileID(), first);
  ASSERT_TRUE(testRunningAtSwitch);
  EXPECT_FALSE(*testRunningAtSwitch);
  EXPECT_EQ(picker->currentIndex(), 0);
  EXPECT_EQ(store.config()->layout, SpeakerLayout::s51);
}

TEST_F(MenuPanelTest, LoginSwitchCallsTheLoginItem) {
  auto panel = open();
  EXPECT_FALSE(panel->loginSwitch()->isChecked());
  QTest::mouseClick(panel->loginSwitch(), Qt::LeftButton);
  EXPECT_EQ(loginService->registers, 1);
  EXPECT_TRUE(login.enabled());
  EXPECT_TRUE(panel->loginSwitch()->isChecked());
  // Makes the next unregistering fail. The click flips the switch by itself, so the panel has to
  // turn it back on to match the login item, which is still enabled.
  loginService->failUnregister = QStringLiteral("no");
  QTest::mouseClick(panel->loginSwitch(), Qt::LeftButton);
  EXPECT_TRUE(panel->loginSwitch()->isChecked()) << "follows what the login item became";
}

TEST_F(MenuPanelTest, UpdateRowOnlyWithAController) {
  // Stays alive to the end of the test, where its height is compared with that of the panel that
  // has the extra row.
  auto without = open();
  EXPECT_EQ(without->updateButton(), nullptr);

  // Supplies both a feed address and a signing key, with which Updates creates a controller; the
  // panel shows its update row when there is one.
  QVariantMap info;
  info.insert(QString::fromLatin1(BundleInfo::updateFeedKey), QStringLiteral("https://example.invalid/feed.xml"));
  info.insert(QString::fromLatin1(BundleInfo::updateSigningKey), QStringLiteral("key"));
  Updates updates(info, false);
  ASSERT_NE(updates.controller(), nullptr);
  auto with = open(&updates);
  ASSERT_NE(with->updateButton(), nullptr);
  EXPECT_EQ(with->updateButton()->text(), QStringLiteral("Buscar actualizaciones…"));
  EXPECT_FALSE(with->updateButton()->buttonStyle().tint);
  EXPECT_FALSE(with->updateButton()->buttonStyle().prominent);
  QSignalSpy checks(updates.controller(), &UpdateController::checkRequested);
  QTest::mouseClick(with->updateButton(), Qt::LeftButton);
  EXPECT_EQ(checks.count(), 1);
  EXPECT_GT(with->sizeHint().height(), without->sizeHint().height());
}

TEST_F(MenuPanelTest, OpenAndQuitButtons) {
  auto panel = open();
  EXPECT_EQ(panel->openButton()->text(), QStringLiteral("Abrir Tessaro Ambio"));
  EXPECT_EQ(panel->quitButton()->text(), QStringLiteral("Salir"));
  QTest::mouseClick(panel->openButton(), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(quits, 0);
  QTest::mouseClick(panel->quitButton(), Qt::LeftButton);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(panel->width(), MenuPanel::panelWidth);
}

TEST_F(MenuPanelTest, TheMenuBarItemOpensThePanelAsAPopup) {
  AmbioApp app;
  app.showMenuPanel();
  // A QPointer turns null when its object is deleted, so the test can tell that the first panel is
  // really gone and not just hidden.
  QPointer<MenuPanel> first = app.menuPanel();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->windowFlags().testFlag(Qt::Popup));
  QTest::mouseClick(first->openButton(), Qt::LeftButton);
  EXPECT_TRUE(app.mainWindow().isVisible());

  app.showMenuPanel();  // a fresh panel each time: it keeps nothing
  EXPECT_NE(app.menuPanel(), first.data());
  // Delivers pending deleteLater() requests by hand, since no event loop runs here to do it. Until
  // then the replaced panel may still exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  // Deletes the second panel while the application object is still there, rather than leaving it
  // open at the end of the test.
  delete app.menuPanel();
}

TEST_F(MenuPanelTest, ChoosingACalibrationSavesPluginStatesIntoTheOneItLeaves) {
  configure(fiveOne(QStringLiteral("studio-6"), false));
  const QUuid first = *store.activeProfileID();
  // Creating this profile makes it active, so the plug-in added below goes into it and not into
  // the first one.
  store.createProfile(QStringLiteral("Con plug-in"), SpeakerLayout::s51, true, std::nullopt);
  const QUuid second = *store.activeProfileID();
  const auto component = ambio::testing::installed(ambio::testing::kGainUri);
  ASSERT_TRUE(component) << "the test LV2 bundles are not on LV2_PATH";
  const PluginSlot slot = PluginCatalog::itemFor(*component).slot;
  SpeakerConfig config = *store.config();
  config.settings[Speaker::C].plugins.push_back(slot);
  configure(config);
  const PluginRack& rack = audio->rack();
  // Loading takes time. The switch must wait until the plug-in is in the rack and nothing is still
  // loading, because before that there is no running plug-in whose state could be saved.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rack.plugins().count(slot.id) && rack.loadingPlugins()->empty(); }, 5000));

  auto panel = open();
  QComboBox* picker = panel->calibrationPicker();
  picker->setFocus();
  QTest::keyClick(picker, Qt::Key_Up);
  ASSERT_EQ(store.activeProfileID(), first);
  const auto& profiles = store.allProfiles().at(QStringLiteral("studio-6"));
  // The profile being left is no longer the active one, so it is looked up by its identifier among
  // the device's profiles instead of through the store's current configuration.
  const auto left = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return p.id == second; });
  ASSERT_NE(left, profiles.end());
  const auto& saved = left->config.settings.at(Speaker::C).plugins.at(0);
  ASSERT_TRUE(saved.state) << "the state went into the calibration being left";
  EXPECT_FALSE(saved.state->isEmpty());
}
