/*
 * Drives the equaliser dialog with synthetic keys, clicks and menu actions, then checks that the
 * stored bands, the row widgets and the response curve agree. Each fixture test calls open()
 * first, which puts a configuration into the store and builds an editor on it; stored() and row()
 * then read the state as it stands after the last action. Tests that drag sliders also call
 * showEditor() first. The last test lets the main window build the editor, and the log-frequency
 * test needs neither store nor dialog.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <cmath>
#include <set>

#include "audio/eq/ParametricEQ.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/sheets/EQEditorView.h"
#include "shell/MainView.h"
#include "shell/sheets/ResponseCurve.h"
#include "shell/kit/SymbolButton.h"
#include "shell/kit/Theme.h"
#include "shell/kit/ToggleSwitch.h"
#include "shell/UiTest.h"

#include "support/Band.h"

using namespace ambio;
using test::band;
using platform::UserDefaults;

namespace {

// A store holding a stereo configuration whose front-left speaker has the given bands.
struct EditorFixture : ::testing::Test {
  // The order of these members matters: the store is built on the defaults and the editor on the
  // store, and members are destroyed in reverse, so the editor goes before the store it works
  // with.
  UserDefaults defaults;
  SpeakerStore store{defaults};
  std::unique_ptr<EQEditorView> editor;

  // May be called again within a test: the store then takes the new configuration and a new editor
  // replaces the old one. A failed ASSERT in here returns from this helper, not from the test that
  // called it.
  void open(std::vector<EQBand> bands, bool enabled = true) {
    SpeakerConfig config;
    config.deviceUID = QStringLiteral("virtual-2ch");
    config.settings[Speaker::L].channel = 1;
    config.settings[Speaker::L].eq = std::move(bands);
    config.settings[Speaker::L].eqEnabled = enabled;
    ASSERT_TRUE(store.setConfig(config));
    editor.reset(EQEditorView::forStore(store, Speaker::L));
  }
  // Reads through the store at each call. Changing the band list can move its elements, so take
  // the value anew after an action, or copy it, instead of holding a reference across one.
  const SpeakerSetting& stored() const { return store.config()->settings.at(Speaker::L); }
  // Looks the row up at each call, so a test gets the widgets that exist after its last action
  // even if the rows were rebuilt.
  const EQEditorView::Row& row(std::size_t i) const { return editor->rows().at(i); }

  // Puts the dialog on screen and waits until the window system has exposed it, so that it is laid
  // out and the knob positions used by dragKnob() are real.
  void showEditor() {
    uitest::installLook();
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
  }

  // Presses the slider's knob and drags it by dx points.
  static void dragKnob(QSlider* slider, double dx) {
    // The slider's own way of filling this option is protected in Qt, so it is done by hand.
    // initFrom() copies just the general widget state; without the range and position the style
    // would place the knob from default values.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    // The press has to land on the knob itself, since a press on the groove is handled by the
    // style's page or jump rule and would not start a drag from the current value.
    const QPointF knob =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    uitest::sendMouse(*slider, QEvent::MouseButtonPress, knob);
    // The knob is measured once, before the press, and both moves count from there: for dx = 400
    // the pointer goes to +200 and then +400. Going past the end is fine, as the slider stops at
    // its limit.
    uitest::sendMouse(*slider, QEvent::MouseMove, knob + QPointF(dx / 2, 0));
    uitest::sendMouse(*slider, QEvent::MouseMove, knob + QPointF(dx, 0));
    uitest::sendMouse(*slider, QEvent::MouseButtonRelease, knob + QPointF(dx, 0));
  }
};

}  // namespace

// Stored values may lie outside what the sliders can show. The sliders then rest at an end while
// the texts give the true value, and a clamped position must not be written back: 30000 Hz would
// otherwise become 20000 just by opening the editor.
TEST_F(EditorFixture, OpeningShowsStoredValuesBeyondTheSlidersWithoutWritingThem) {
  const std::vector<EQBand> bands = {band(EQType::peak, 30000, -25, 20),
                                     band(EQType::highPass, 5, 3, 0.05, false),
                                     band(EQType::lowShelf, 1e12, 1e300, 1e30)};
  // The copy and the spy both come after open(), so the change made by storing the configuration
  // is not counted and the comparison starts from what the store really holds.
  open(bands);
  const SpeakerConfig before = *store.config();
  QSignalSpy changes(&store, &SpeakerStore::configChanged);
  showEditor();
  editor->refresh();
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(*store.config(), before);

  ASSERT_EQ(editor->rows().size(), 3u);
  // The text comes from the stored -25 dB, not from the slider, which can't go that low.
  EXPECT_EQ(row(0).gainText->text(), "-25.0 dB");
  EXPECT_EQ(row(0).gainSlider->value(), row(0).gainSlider->minimum());
  EXPECT_EQ(row(0).freqSlider->value(), row(0).freqSlider->maximum());
  EXPECT_EQ(row(0).qSlider->value(), row(0).qSlider->maximum());
  EXPECT_EQ(row(0).qText->text(), "20.00");
  EXPECT_EQ(row(1).freqSlider->value(), 0);
  EXPECT_EQ(row(1).freqField->text(), "5");
  EXPECT_EQ(row(1).qSlider->value(), 0);
  EXPECT_FALSE(row(1).enabled->isChecked());
  EXPECT_EQ(row(1).type->currentText(), "Paso alto");
  // 1e300 and 1e30 are far beyond an int, the type of a slider's value, and converting such a
  // double directly is undefined. The maximum is reached when the value is limited before the
  // conversion.
  EXPECT_EQ(row(2).freqSlider->value(), row(2).freqSlider->maximum());
  EXPECT_EQ(row(2).gainSlider->value(), row(2).gainSlider->maximum());
  EXPECT_EQ(row(2).qSlider->value(), row(2).qSlider->maximum());
}

TEST_F(EditorFixture, TitleTypeMenuAndReadouts) {
  open({band(EQType::peak, 1000, 0, 0.707), band(EQType::lowShelf, 120, -4, 1.5)});
  EXPECT_EQ(editor->windowTitle(), "EQ · L · Frontal izquierdo");
  QStringList types;
  for (int i = 0; i < row(0).type->count(); ++i) types << row(0).type->itemText(i);
  EXPECT_EQ(types, (QStringList{"Campana", "Shelf graves", "Shelf agudos", "Paso alto", "Paso bajo"}));
  EXPECT_EQ(row(0).gainText->text(), "+0.0 dB");
  EXPECT_EQ(row(0).qText->text(), "0.71");
  // The expected text is made with the current locale, so the test holds whether thousands are
  // grouped with a comma, a point or not at all.
  EXPECT_EQ(row(0).freqField->text(), QLocale().toString(1000));
  EXPECT_EQ(row(1).type->currentText(), "Shelf graves");
  EXPECT_EQ(row(1).gainText->text(), "-4.0 dB");
  EXPECT_EQ(row(1).qText->text(), "1.50");
  // At one decimal -0.04 rounds to zero, and plain formatting would keep the sign and give "-0.0".
  // Zero is shown with a plus, like the gains above it.
  EXPECT_EQ(EQEditorView::gainText(-0.04), "+0.0 dB");
  EXPECT_EQ(EQEditorView::gainText(12), "+12.0 dB");
}

TEST_F(EditorFixture, SwitchedOffTheCurveIsFlatAndTheRowsStayEditable) {
  open({band(EQType::peak, 1000, 6, 1)}, false);
  EXPECT_TRUE(editor->curve()->bands().empty());
  EXPECT_FALSE(editor->enabledSwitch()->isChecked());
  EXPECT_TRUE(row(0).gainSlider->isEnabled());
  // One arrow step is 0.1 dB, so 6 becomes 6.1. The edit reaches the store although the equaliser
  // is off, while the curve stays empty until the switch is turned on.
  QTest::keyClick(row(0).gainSlider, Qt::Key_Right);
  EXPECT_DOUBLE_EQ(stored().eq.at(0).gainDb, 6.1);
  EXPECT_TRUE(editor->curve()->bands().empty());

  QTest::mouseClick(editor->enabledSwitch(), Qt::LeftButton);
  EXPECT_TRUE(stored().eqEnabled);
  EXPECT_EQ(editor->curve()->bands(), stored().eq);
  // Switching off again changes the flag alone; the band stays in the list.
  QTest::mouseClick(editor->enabledSwitch(), Qt::LeftButton);
  EXPECT_FALSE(stored().eqEnabled);
  EXPECT_EQ(stored().eq.size(), 1u);
}

TEST_F(EditorFixture, AddingStopsAtTenButTemplatesStillAppend) {
  open({});
  QTest::mouseClick(editor->addButton(), Qt::LeftButton);
  ASSERT_EQ(stored().eq.size(), 1u);
  // A copy, because the clicks below grow the vector and a reference to its first element could be
  // left dangling.
  const EQBand added = stored().eq[0];
  EXPECT_EQ(added.type, EQType::peak);
  EXPECT_EQ(added.freq, 1000);
  EXPECT_EQ(added.gainDb, 0);
  EXPECT_EQ(added.q, 0.707);
  EXPECT_TRUE(added.enabled);
  for (int i = 0; i < 9; ++i) QTest::mouseClick(editor->addButton(), Qt::LeftButton);
  ASSERT_EQ(stored().eq.size(), 10u);
  EXPECT_FALSE(editor->addButton()->isEnabled());
  // A click on the disabled button has no effect, so the list stays at ten.
  QTest::mouseClick(editor->addButton(), Qt::LeftButton);
  EXPECT_EQ(stored().eq.size(), 10u);
  // A set drops duplicates, so ten entries mean ten different identifiers. Removal goes by
  // identifier, and two bands sharing one would be removed together.
  std::set<QUuid> ids;
  for (const EQBand& b : stored().eq) ids.insert(b.id);
  EXPECT_EQ(ids.size(), 10u);

  // Past the tenth a template's band is listed and stored, and takes no part in the sound or
  // the curve: only the first ten bands count.
  const std::vector<EQBand> ten = stored().eq;
  // Taken while there are exactly ten bands, to compare with the levels after the eleventh is
  // added.
  const std::vector<double> tenLevels = ResponseCurve::levelsDb(editor->curve()->bands(), 240);
  EXPECT_TRUE(editor->templatesButton()->isEnabled());
  // Triggers the action itself, so the popup menu does not have to be opened.
  editor->templatesButton()->menu()->actions().at(0)->trigger();
  ASSERT_EQ(stored().eq.size(), 11u);
  EXPECT_EQ(editor->rows().size(), 11u);
  EXPECT_EQ(stored().eq.back().type, EQType::highPass);
  EXPECT_EQ(editor->rows().back().id, stored().eq.back().id);
  EXPECT_FALSE(editor->addButton()->isEnabled());
  EXPECT_EQ(ParametricEQ::coefficients(stored().eq, 48000), ParametricEQ::coefficients(ten, 48000));
  // The curve is handed all eleven bands; the limit of ten is applied inside levelsDb(), as the
  // equal levels below show.
  EXPECT_EQ(editor->curve()->bands(), stored().eq);
  EXPECT_EQ(ResponseCurve::levelsDb(editor->curve()->bands(), 240), tenLevels);
  showEditor();
  uitest::saveArtifact(uitest::grab(*editor, editor->size()), QStringLiteral("eq-editor-eleven-bands.png"));
}

TEST_F(EditorFixture, TemplatesStopWhereAStoredListWouldNoLongerRead) {
  // Starts one below the limit, so a single template fills the list. The bands are copies of one
  // another and share an identifier, which does not matter here as they are only counted.
  open(std::vector<EQBand>(SpeakerSetting::maxStoredBands - 1, band(EQType::peak, 1000, 3)));
  ASSERT_TRUE(editor->templatesButton()->isEnabled());
  editor->templatesButton()->menu()->actions().at(1)->trigger();
  ASSERT_EQ(stored().eq.size(), SpeakerSetting::maxStoredBands);
  EXPECT_FALSE(editor->templatesButton()->isEnabled());
  // Disabling a button does not disable the actions of its menu, so the limit has to hold for the
  // action too and not just for the greyed button.
  editor->templatesButton()->menu()->actions().at(1)->trigger();
  EXPECT_EQ(stored().eq.size(), SpeakerSetting::maxStoredBands);
  EXPECT_EQ(editor->rows().size(), SpeakerSetting::maxStoredBands);
}

TEST_F(EditorFixture, TemplatesAppendTheirBands) {
  open({});
  const struct {
    const char* label;
    EQType type;
    double freq, gainDb, q;
  } expected[] = {
      {"Paso alto 80 Hz (altavoz satélite)", EQType::highPass, 80, 0, 0.707},
      {"Paso bajo 120 Hz (subwoofer)", EQType::lowPass, 120, 0, 0.707},
      {"Corte de sala 60 Hz (−4 dB)", EQType::peak, 60, -4, 4},
  };
  const QList<QAction*> actions = editor->templatesButton()->menu()->actions();
  ASSERT_EQ(actions.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(actions[i]->text(), QString::fromUtf8(expected[i].label));
    actions[i]->trigger();
    // Each trigger appends one band, so the band of template i is found at index i.
    const EQBand& b = stored().eq.at(i);
    EXPECT_EQ(b.type, expected[i].type) << i;
    EXPECT_EQ(b.freq, expected[i].freq) << i;
    EXPECT_EQ(b.gainDb, expected[i].gainDb) << i;
    EXPECT_EQ(b.q, expected[i].q) << i;
    EXPECT_TRUE(b.enabled);
  }
  EXPECT_EQ(editor->rows().size(), 3u);
}

TEST_F(EditorFixture, ClearAllIsDisabledWhenEmptyAndLeavesOnlyTheHeader) {
  open({});
  EXPECT_FALSE(editor->clearButton()->isEnabled());
  // Replaces the empty configuration and its editor, so the widgets used from here on belong to
  // the new editor.
  open(std::vector<EQBand>(10, band(EQType::peak, 250, 2, 1)));
  ASSERT_EQ(editor->rows().size(), 10u);
  EXPECT_TRUE(editor->clearButton()->isEnabled());
  QTest::mouseClick(editor->clearButton(), Qt::LeftButton);
  EXPECT_TRUE(stored().eq.empty());
  EXPECT_TRUE(editor->rows().empty());
  EXPECT_FALSE(editor->clearButton()->isEnabled());
  EXPECT_TRUE(editor->addButton()->isEnabled());
}

TEST_F(EditorFixture, TrashRemovesEveryBandWithThatIdentifier) {
  EQBand twin = band(EQType::peak, 100, 3, 1);
  const EQBand other = band(EQType::peak, 2000, -3, 2);
  // Copying a band copies its identifier, so the first and third rows share one. A click on the
  // third removes both and leaves the middle band.
  open({twin, other, twin});
  ASSERT_EQ(editor->rows().size(), 3u);
  QTest::mouseClick(row(2).remove, Qt::LeftButton);
  ASSERT_EQ(stored().eq.size(), 1u);
  EXPECT_EQ(stored().eq[0], other);
  EXPECT_EQ(editor->rows().size(), 1u);
}

TEST_F(EditorFixture, HighPassDisablesTheGainButKeepsIt) {
  open({band(EQType::peak, 1000, 5, 1)});
  // The arrow key moves the selection without opening the list. Three steps down lead from Campana
  // through the two shelves to Paso alto.
  QTest::keyClick(row(0).type, Qt::Key_Down);  // Shelf graves
  EXPECT_EQ(stored().eq[0].type, EQType::lowShelf);
  QTest::keyClick(row(0).type, Qt::Key_Down);
  QTest::keyClick(row(0).type, Qt::Key_Down);
  EXPECT_EQ(stored().eq[0].type, EQType::highPass);
  // The gain of 5 dB is kept though a high pass has no use for it, so going back to a shelf or
  // peak brings it back.
  EXPECT_EQ(stored().eq[0].gainDb, 5);
  EXPECT_FALSE(row(0).gainSlider->isEnabled());
  EXPECT_EQ(row(0).gainText->text(), "+5.0 dB");
  EXPECT_EQ(row(0).gainText->palette().color(QPalette::WindowText), Theme::dim);
  QTest::keyClick(row(0).type, Qt::Key_Up);  // Shelf agudos has gain again
  EXPECT_TRUE(row(0).gainSlider->isEnabled());
  EXPECT_EQ(row(0).gainText->palette().color(QPalette::WindowText), Theme::text);
}

TEST_F(EditorFixture, CheckBoxSwitchesOneBand) {
  open({band(EQType::peak, 1000, 5, 1), band(EQType::peak, 300, 2, 1)});
  QTest::keyClick(row(1).enabled, Qt::Key_Space);
  EXPECT_TRUE(stored().eq[0].enabled);
  EXPECT_FALSE(stored().eq[1].enabled);
}

TEST_F(EditorFixture, FrequencySliderDraggedToTheRightEndStoresTwentyKilohertz) {
  open({band(EQType::peak, 1000, 0, 0.707)});
  showEditor();
  // 400 points is further than the slider reaches, so the knob ends at its maximum. The stored
  // value must then be exactly 20000, without a remainder from the logarithmic scale.
  dragKnob(row(0).freqSlider, 400);
  EXPECT_EQ(stored().eq[0].freq, 20000);
  EXPECT_EQ(row(0).freqField->text(), QLocale().toString(20000));
  dragKnob(row(0).freqSlider, -400);
  EXPECT_EQ(stored().eq[0].freq, 20);
  // Every stored frequency from the slider is a whole number of hertz.
  QTest::keyClick(row(0).freqSlider, Qt::Key_PageUp);
  // A page step on a logarithmic scale would seldom hit a whole number by itself, so equality with
  // its own rounding shows that the value was rounded before it was stored.
  const double freq = stored().eq[0].freq;
  EXPECT_GT(freq, 20);
  EXPECT_EQ(freq, std::round(freq));
}

TEST_F(EditorFixture, GainAndQSlidersStepAndStore) {
  open({band(EQType::peak, 1000, 0, 0.707)});
  showEditor();
  QTest::keyClick(row(0).gainSlider, Qt::Key_Left);
  EXPECT_DOUBLE_EQ(stored().eq[0].gainDb, -0.1);
  // The drag overshoots on purpose: the gain stops at +12 dB, and the Q below stops at 0.1 when
  // dragged past the left end.
  dragKnob(row(0).gainSlider, 300);
  EXPECT_DOUBLE_EQ(stored().eq[0].gainDb, 12);
  EXPECT_EQ(row(0).gainText->text(), "+12.0 dB");
  dragKnob(row(0).qSlider, -300);
  EXPECT_DOUBLE_EQ(stored().eq[0].q, 0.1);
  EXPECT_EQ(row(0).qText->text(), "0.10");
}

TEST_F(EditorFixture, TypedFrequencyIsStoredAsIsAndReturnKeepsTheEditorOpen) {
  open({band(EQType::peak, 1000, 0, 0.707)});
  showEditor();
  QLineEdit* field = row(0).freqField;
  field->setFocus();
  // Selects the old text so that the typed digit replaces it instead of being added to it.
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, "5");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(stored().eq[0].freq, 5);
  EXPECT_EQ(row(0).freqSlider->value(), 0);  // shown at 20 Hz, stored 5 Hz
  // In a dialog, Return normally presses the default button, which would close the editor. The
  // field has to use the key up itself.
  EXPECT_TRUE(editor->isVisible());

  // Not a number: the field goes back to the stored value.
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, "abc");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(stored().eq[0].freq, 5);
  EXPECT_EQ(field->text(), "5");
}

TEST_F(EditorFixture, ReturnPressesListoAndClosing) {
  open({band(EQType::peak, 1000, 0, 0.707)});
  showEditor();
  EXPECT_TRUE(editor->doneButton()->isDefault());
  // Push buttons in a dialog are auto-default unless told otherwise, and such a button would take
  // Return over from "Listo" once it had the focus.
  EXPECT_FALSE(editor->addButton()->autoDefault());
  const SpeakerConfig before = *store.config();
  QTest::keyClick(editor.get(), Qt::Key_Return);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(editor->result(), QDialog::Accepted);
  EXPECT_EQ(*store.config(), before);
}

TEST_F(EditorFixture, ChangesMadeElsewhereShowAtOnce) {
  open({band(EQType::peak, 1000, 0, 0.707)});
  // Writes to the store without going through the editor, which has to notice the change and
  // update both its row and its curve.
  store.binding(Speaker::L, &SpeakerSetting::eq).set({band(EQType::lowPass, 120, 0, 0.707)});
  ASSERT_EQ(editor->rows().size(), 1u);
  EXPECT_EQ(row(0).type->currentText(), "Paso bajo");
  EXPECT_EQ(editor->curve()->bands(), stored().eq);
  store.binding(Speaker::L, &SpeakerSetting::eqEnabled).set(false);
  EXPECT_TRUE(editor->curve()->bands().empty());
}

TEST(EQEditorLogFrequency, ReadsFromTwentyAndWritesWholeHertz) {
  // Frequencies below 20 Hz are raised to 20 before the logarithm, so 5 Hz reads as log10(20),
  // about 1.301. Adding 3 to that means a factor of 1000, which gives 20000.
  EXPECT_DOUBLE_EQ(EQEditorView::logFreq(5), std::log10(20.0));
  EXPECT_DOUBLE_EQ(EQEditorView::logFreq(1000), 3);
  EXPECT_EQ(EQEditorView::freqFromLog(std::log10(20.0) + 3), 20000);
  // Rounds to the nearest hertz and does not cut off: 1234.4 gives 1234 and 1234.6 gives 1235.
  EXPECT_EQ(EQEditorView::freqFromLog(std::log10(1234.4)), 1234);
  EXPECT_EQ(EQEditorView::freqFromLog(std::log10(1234.6)), 1235);
}

// The main window presents the editor for the speaker whose equaliser was asked for; "Listo"
// closes it and clears the request.
TEST_F(EditorFixture, MainWindowPresentsTheEditorForItsSpeaker) {
  // The fixture's defaults become the process-wide ones for this test. The previous ones are kept
  // to be put back at the end, because the fixture's object is gone once the test is over.
  UserDefaults* previous = UserDefaults::setStandard(&defaults);
  defaults.set(MainView::setupShownKey, true);
  open({band(EQType::peak, 1000, 2, 1)});
  // Drops the fixture's own editor, so the sheet made by the window is the one editor working on
  // the store.
  editor.reset();
  {
    // The inner block destroys the window before the standard defaults are switched back.
    MainView view(SharedObjects{nullptr, &store, nullptr, nullptr});
    view.resize(1280, 720);
    view.show();
    view.setEqSpeaker(Speaker::L);
    auto sheets = view.findChildren<EQEditorView*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets[0]->isVisible());
    EXPECT_EQ(sheets[0]->windowTitle(), "EQ · L · Frontal izquierdo");
    EXPECT_EQ(sheets[0]->windowModality(), Qt::WindowModal);
    ASSERT_EQ(sheets[0]->rows().size(), 1u);

    view.setEqSpeaker(Speaker::R);  // another speaker: the first sheet goes
    // An object given to deleteLater() lives until its delete event is delivered, and no event
    // loop runs here. Without this call the search below could still find the sheet for L.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sheets = view.findChildren<EQEditorView*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0]->windowTitle(), "EQ · R · Frontal derecho");
    EXPECT_EQ(view.eqSpeaker(), Speaker::R);

    QTest::mouseClick(sheets[0]->doneButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view.eqSpeaker().has_value());
    EXPECT_TRUE(view.findChildren<EQEditorView*>().isEmpty());
  }
  UserDefaults::setStandard(previous);
}
