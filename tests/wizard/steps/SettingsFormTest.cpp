/*
 * Drives the setup form as a user would, with pop-up choices, segment clicks, keys and buttons,
 * and checks where each choice ends up. The tests open a sheet, take the form from its current
 * page and compare what the widgets show with the calibrator's settings and with a fresh load from
 * defaults. Stored values can be read right after an action, while rebuilt texts and pickers are
 * read after settle(). Settings that the form must find on opening are edited before openSheet().
 */
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <functional>

#include "wizard/SheetFixture.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/ToggleSwitch.h"
#include "wizard/CalFileDialog.h"
#include "wizard/SegmentedPicker.h"
#include "wizard/charts/ListeningZoneView.h"
#include "wizard/steps/SettingsForm.h"
#include "wizard/steps/SetupStep.h"

namespace ambio::test {
namespace {

class FormTest : public SheetTest {
 public:
  // The runner is set through a static call, so it would outlast the test, and the ones set here
  // capture locals by reference. Clearing it in TearDown, which also runs after a failed
  // assertion, keeps a later test from calling into a dead stack frame.
  void TearDown() override {
    CalFileDialog::setRunner({});
    SheetTest::TearDown();
  }
  // Gives null when the page on show is not a setup step, which a test below uses to check that an
  // error leads back to it.
  SetupStep* step(CalibrationView& sheet) { return qobject_cast<SetupStep*>(sheet.phasePage()); }
  // Loads from defaults on every call, so a match proves that the value was saved and not just
  // held by the calibrator.
  RoomCalibrator::Settings stored() { return RoomCalibrator::Settings::load(defaults); }
  static QStringList items(QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
    return list;
  }
  // What a user's choice in a pop-up does: the entry becomes current and is reported.
  static void choose(QComboBox* combo, int index) {
    // In Qt, setCurrentIndex() does not emit activated(), which is kept for user choices, so the
    // signal is sent by hand. The index changes first, so that a slot reading currentIndex() sees
    // the new entry.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  static void click(SegmentedPicker* picker, int index) {
    // A real mouse click at the segment's centre, so the picker's own hit test is exercised as
    // well.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentCentre(index));
  }
};

TEST_F(FormTest, ChoosingAMicrophoneAndItsChannel) {
  auto sheet = openSheet();
  SettingsForm* form = step(*sheet)->form();
  RoomCalibrator& cal = sheet->calibrator();
  // Entry 0 is the empty choice, so devices start at index 1. Index 2 is the USB microphone, whose
  // single input explains the one channel entry.
  EXPECT_EQ(items(form->micPicker()), (QStringList{"Elegir…", "Interface 6 · 2 entradas", "Micrófono USB · 1 entradas"}));
  EXPECT_EQ(form->micPicker()->currentIndex(), 2);
  EXPECT_EQ(items(form->channelPicker()), QStringList{"1 · Entrada 1"});
  ASSERT_TRUE(cal.recorder()) << "the sheet started the meter";

  choose(form->micPicker(), 1);
  EXPECT_EQ(cal.settings().micUID, QStringLiteral("iface"));
  EXPECT_EQ(stored().micUID, QStringLiteral("iface"));
  // The setting has already changed at this point; the channel list is compared only once the form
  // has caught up.
  settle();
  EXPECT_EQ(items(form->channelPicker()), (QStringList{"1 · Entrada 1", "2 · Entrada 2"}));
  // Channels are stored counting from 1 and picker entries count from 0, so index 1 is stored as
  // channel 2.
  choose(form->channelPicker(), 1);
  EXPECT_EQ(stored().micChannel, 2);
  EXPECT_TRUE(cal.recorder()) << "the meter restarts on the new channel";

  // Another microphone, or the same again, always resets the channel to 1.
  choose(form->micPicker(), 1);
  EXPECT_EQ(stored().micChannel, 1);

  // Choosing the empty entry clears the stored microphone, and everything that depends on one must
  // follow: meter, channel list, probe, start button and readout.
  choose(form->micPicker(), 0);
  settle();
  EXPECT_FALSE(stored().micUID);
  EXPECT_FALSE(cal.recorder()) << "no microphone, no meter";
  EXPECT_TRUE(form->channelPicker()->isHidden());
  EXPECT_FALSE(form->probeButton()->isEnabled());
  EXPECT_FALSE(sheet->footer()->button(QStringLiteral("Empezar calibración"))->isEnabled());
  EXPECT_EQ(form->micReadout()->text(), QStringLiteral("—"));
}

// A stored microphone that is not plugged in leaves the picker empty, but what measures stays
// enabled: only an absent choice disables it. Pressed, the preparation says why it cannot start,
// where a disabled button would say nothing. The stored choice is kept for when it is back.
TEST_F(FormTest, AStoredMicrophoneThatIsNotConnectedShowsNothingSelectedAndSaysSoWhenPressed) {
  // Must come before openSheet(), so that the form meets the unknown microphone when it is first
  // filled.
  calibrator->editSettings([](auto& s) { s.micUID = QStringLiteral("gone"); });
  auto sheet = openSheet();
  SettingsForm* form = step(*sheet)->form();
  RoomCalibrator& cal = sheet->calibrator();
  EXPECT_EQ(form->micPicker()->currentIndex(), -1);
  EXPECT_TRUE(form->channelPicker()->isHidden());
  EXPECT_EQ(cal.settings().micUID, QStringLiteral("gone"));
  // Finds the button again at each use, so no pointer is held from one press to the next.
  const auto button = [&](const char* text) { return sheet->footer()->button(QString::fromUtf8(text)); };
  EXPECT_TRUE(button("Empezar calibración")->isEnabled());
  EXPECT_TRUE(button("Alinear subwoofer")->isEnabled());
  EXPECT_TRUE(form->probeButton()->isEnabled());

  const std::optional<QString> chooseIt(QString::fromUtf8("Elige el micrófono de medición."));
  struct Press {
    const char* what;
    std::function<void()> press;
  };
  // The start button, the Return key and the probe button must all end in the same error with the
  // stored choice untouched. Each action looks up its target when it runs, not when the list is
  // built.
  for (const Press& p : {Press{"Empezar calibración", [&] { button("Empezar calibración")->click(); }},
                         Press{"Return", [&] { pressKey(*sheet, Qt::Key_Return); }},
                         Press{"Probar nivel", [&] { step(*sheet)->form()->probeButton()->click(); }}}) {
    SCOPED_TRACE(p.what);
    p.press();
    // The refusal may come only after the event loop has run, so the test waits up to five seconds
    // for the calibrator to be idle before reading the error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cal.busy(); }, 5000));
    settle();
    EXPECT_EQ(cal.error(), chooseIt);
    EXPECT_TRUE(sheet->errorShown());
    EXPECT_EQ(cal.phase(), RoomCalibrator::Phase::setup());
    EXPECT_EQ(cal.settings().micUID, QStringLiteral("gone"));
    ASSERT_TRUE(step(*sheet)) << "back on the setup step";
  }
  uitest::saveArtifact(uitest::grab(*sheet, sheet->size()), QStringLiteral("wizard-setup-microphone-not-plugged.png"));
}

TEST_F(FormTest, EverySettingIsStoredAsChosen) {
  auto sheet = openSheet();
  SetupStep* s = step(*sheet);
  SettingsForm* form = s->form();
  // Index 3 is the warm curve. It is checked in two places, the calibration settings and the
  // store's speaker config, because one click has to update both.
  click(form->curvePicker(), 3);
  EXPECT_EQ(stored().target, TargetCurve::warm);
  EXPECT_EQ(store->config()->targetCurve, TargetCurve::warm);
  settle();
  EXPECT_EQ(form->curveDescription()->text(), QStringLiteral("+4 dB de graves y agudos suavizados, para cine y escucha."));

  choose(form->frequencyPicker(), 0);
  EXPECT_EQ(stored().maxFrequency, 500);
  click(form->pointsPicker(), 3);
  EXPECT_EQ(stored().positions, 9);
  settle();
  EXPECT_EQ(s->plan()->points().size(), 9u) << "the plan follows at once";
  EXPECT_EQ(s->pointsSentence()->text(),
            QStringLiteral("9 puntos alrededor de tu cabeza. El asistente te irá indicando cada uno."));
  // No countdown is stored as the number 0, a value like the others and not a missing one.
  click(form->countdownPicker(), 0);
  EXPECT_EQ(stored().countdownSec, 0);
  click(form->countdownPicker(), 1);
  EXPECT_EQ(stored().countdownSec, 5) << "stored as present";
  click(form->bandsPicker(), 0);
  EXPECT_EQ(stored().maxBands, 4);
  EXPECT_TRUE(form->lfeSwitch()->isChecked());
  // The switch stands for two offsets: off stores 0 dB and on stores 10 dB.
  form->lfeSwitch()->click();
  EXPECT_EQ(stored().lfeOffsetDb, 0.0);
  form->lfeSwitch()->click();
  EXPECT_EQ(stored().lfeOffsetDb, 10.0);
  // The key goes through the slider's own handling, so this checks its step as well as the stored
  // level.
  QTest::keyClick(form->levelSlider(), Qt::Key_Right);
  EXPECT_EQ(stored().levelDb, -19);
  settle();
  EXPECT_EQ(form->levelReadout()->text(), QStringLiteral("-19 dBFS"));
}

TEST_F(FormTest, StoredValuesNoOptionCarriesShowNothingSelectedAndStay) {
  // None of these values matches an option: 4 positions, for example, is not among the choices
  // offered. The offset of 6 dB is neither of the two that the switch can store.
  calibrator->editSettings([](auto& s) {
    s.maxFrequency = 5000;
    s.positions = 4;
    s.maxBands = 12;
    s.countdownSec = 3;
    s.lfeOffsetDb = 6;
  });
  auto sheet = openSheet();
  SetupStep* s = step(*sheet);
  SettingsForm* form = s->form();
  EXPECT_EQ(form->frequencyPicker()->currentIndex(), -1);
  EXPECT_FALSE(form->pointsPicker()->selected());
  EXPECT_FALSE(form->bandsPicker()->selected());
  EXPECT_FALSE(form->countdownPicker()->selected());
  EXPECT_TRUE(form->lfeSwitch()->isChecked()) << "any positive offset shows on";
  EXPECT_EQ(s->plan()->points().size(), 4u);
  EXPECT_EQ(s->pointsSentence()->text(),
            QStringLiteral("4 puntos alrededor de tu cabeza. El asistente te irá indicando cada uno."));
  // A refresh writes nothing back.
  sheet->calibrator().setSelected(Speaker::L);
  settle();
  // Had the refresh written back what the widgets show, the switch, which is on, would have turned
  // the offset of 6 dB into 10.
  const auto kept = stored();
  EXPECT_EQ(kept.maxFrequency, 5000);
  EXPECT_EQ(kept.positions, 4);
  EXPECT_EQ(kept.maxBands, 12);
  EXPECT_EQ(kept.countdownSec, 3);
  EXPECT_EQ(kept.lfeOffsetDb, 6.0);
}

TEST_F(FormTest, TheProbeShowsItsBusyLineThenItsResult) {
  auto sheet = openSheet();
  SettingsForm* form = step(*sheet)->form();
  RoomCalibrator& cal = sheet->calibrator();
  EXPECT_TRUE(form->busyLine()->isHidden());
  EXPECT_TRUE(form->probeLine()->isHidden());
  // The click only starts the probe. After settle() it is still running, which is what lets the
  // busy line be seen; pumpUntil() then carries it to its end.
  form->probeButton()->click();
  settle();
  EXPECT_FALSE(form->busyLine()->isHidden());
  EXPECT_FALSE(form->probeButton()->isEnabled());
  EXPECT_TRUE(form->curvePicker()->isEnabled()) << "the form stays editable";
  ASSERT_TRUE(pumpUntil([&] { return !cal.busy(); }));
  settle();
  ASSERT_TRUE(cal.probe());
  EXPECT_TRUE(form->busyLine()->isHidden());
  EXPECT_FALSE(form->probeLine()->isHidden());
}

TEST_F(FormTest, LoadingACalibrationFileAndClosingTheSheetDuringThePanel) {
  QTemporaryDir dir;
  // The name holds a space and a %1, so the path has to be passed on as it is and not taken for a
  // format string.
  const QString file = dir.filePath(QStringLiteral("umik %1.txt"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  // Writes twelve lines of frequency, tab and 0.5, doubling each time: 20, 40, 80 and so on up to
  // 20 * 2048 = 40960.
  for (int i = 0; i < 12; ++i) out.write(QByteArray::number(20 * (1 << i)) + "\t0.5\n");
  // Closing flushes the buffered lines to disk; otherwise the load below could read an empty file.
  out.close();

  auto sheet = openSheet();
  SettingsForm* form = step(*sheet)->form();
  // Takes the place of the file panel and answers at once with the path, so the click returns
  // without waiting for a user.
  CalFileDialog::setRunner([&](QWidget*) { return std::optional<QString>(file); });
  form->loadButton()->click();
  settle();
  ASSERT_TRUE(sheet->calibrator().micCal());
  EXPECT_TRUE(form->removeButton()->isVisible());
  form->removeButton()->click();
  settle();
  EXPECT_FALSE(sheet->calibrator().micCal());
  EXPECT_FALSE(form->removeButton()->isVisible());

  // The sheet goes away while the panel is open: nothing is used after it returns.
  CalFileDialog::setRunner([&](QWidget*) {
    // Destroys the sheet, and the form and button with it, while the button's click is still being
    // handled. A path is returned all the same, so the code that asked for it must notice that its
    // owner is gone before using it.
    sheet.reset();
    return std::optional<QString>(file);
  });
  // From here on form points to a destroyed object, so only the sheet pointer is checked
  // afterwards.
  form->loadButton()->click();
  EXPECT_FALSE(sheet);
}

}  // namespace
}  // namespace ambio::test
