// Texts the wizard cuts: where the layout lets a text wrap, it wraps and shows every line; where
// it keeps one line, a text that does not fit ends in "…", never mid-letter.
#include <QAbstractItemView>
#include <QLabel>

#include "SheetFixture.h"
#include "StepPicture.h"
#include "audio/Snapshot.h"
#include "calibration/signal/SubAlign.h"
#include "shell/app/SnapshotDemo.h"
#include "shell/kit/ElidedComboBox.h"
#include "shell/kit/ElidedLabel.h"
#include "wizard/steps/PositionStep.h"
#include "wizard/steps/RunningStep.h"
#include "wizard/steps/SettingsForm.h"
#include "wizard/steps/SetupStep.h"
#include "wizard/steps/SubResultsStep.h"

namespace ambio::test {
namespace {

// Every word of the label is on screen: a wrapping label has the height of all its lines, a
// one-line label the width of its whole text.
::testing::AssertionResult shownWhole(const QLabel& label) {
  // Margins are added only for a one-line label, because horizontalAdvance measures the text alone
  // while heightForWidth already counts them. A text of 80 px with margins of 2 px on each side
  // needs 84, so a label 83 px wide fails with "has 83 of 84".
  const QMargins m = label.contentsMargins();
  const int whole = label.wordWrap() ? label.heightForWidth(label.width())
                                     : label.fontMetrics().horizontalAdvance(label.text()) + m.left() + m.right();
  const int has = label.wordWrap() ? label.height() : label.width();
  if (has >= whole) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << '"' << label.text().toStdString() << "\" has " << has << " of " << whole;
}

TEST_F(SheetTest, ThePositionNoteWrapsBesideTheLongerButtonOfALaterPoint) {
  RoomCalibrator::Settings settings = RoomCalibrator::Settings::load(defaults);
  settings.positions = 3;
  settings.save(defaults);
  // In this mode the sheet opens no microphone, so no live meter runs beside the staged phase.
  Snapshot::overrideRequested(true);
  auto sheet = openSheet();
  SnapshotDemo::previewMeasuring(
      sheet->calibrator(),
      {.phase = RoomCalibrator::Phase::waitingForPosition(3), .position = 3, .donePositions = {1, 2}});
  // Lets the sheet take up the new phase before its page is read; a page still left from setup
  // would make the cast below null.
  settle();
  auto* step = qobject_cast<PositionStep*>(sheet->phasePage());
  ASSERT_TRUE(step);
  QLabel* note = step->silenceNote();
  EXPECT_EQ(note->text(), QString::fromUtf8("Durante la medición el resto del audio del Mac queda en silencio."));
  EXPECT_TRUE(shownWhole(*note));
  // Inside the sheet's padding, where the phase area ends.
  EXPECT_LE(note->mapTo(sheet.get(), QPoint(note->width(), 0)).x(), sheet->width() - 22);
  uitest::saveArtifact(sheet->grab().toImage(), QStringLiteral("wizard-position-point-3.png"));
}

TEST_F(SheetTest, TheSubwooferChartsTitleWrapsBesideItsLegends) {
  auto cal = freshCalibrator();
  SnapshotDemo::previewSub(*cal, SubAlign::demo(6), false);
  SubResultsStep step(*cal, *store);
  // The step stands here without a sheet, so it gets the size of the phase area directly: whether
  // the title wraps depends on the width its neighbours leave it.
  step.resize(kPhaseArea);
  step.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&step));
  settle();  // rows added to a shown page show a turn later
  EXPECT_EQ(step.chartTitle()->text(), QStringLiteral("Graves en tu punto de escucha"));
  EXPECT_TRUE(shownWhole(*step.chartTitle()));
  render(step, QStringLiteral("wizard-sub-results-title.png"));
}

TEST(ElidedLabel, ACutTextEndsInAnEllipsisAndKeepsItsWholeText) {
  // This test has no sheet fixture, so it installs the look itself, before a font is set and
  // measured.
  uitest::installLook();
  const QString name = QString::fromUtf8("Envolvente izquierdo trasero");
  ElidedLabel label(name);
  label.setFont(Theme::systemFont(10));
  // Measured after setFont with the label's own metrics, because the widths below derive from it.
  // If the whole name takes 150 px, 154 and 151 must show it uncut, while 75 and the minimum width
  // must cut it.
  const int whole = label.fontMetrics().horizontalAdvance(name);
  const struct {
    int width;
    bool cut;
  } cases[] = {{whole + 4, false}, {whole + 1, false}, {whole / 2, true}, {label.minimumSizeHint().width(), true}};
  for (const auto& c : cases) {
    label.resize(c.width, label.sizeHint().height());
    const QString shown = label.shownText();
    EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.cut) << c.width << ": " << shown.toStdString();
    // The ellipsis counts too: the cut text including it must fit the width.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), c.width) << shown.toStdString();
    if (c.cut) {
      // The ellipsis is one QChar, so chopping one leaves the part of the name that was kept. At
      // the minimum width that part is empty, which still counts as a prefix.
      EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
    }
    EXPECT_EQ(label.text(), name);
  }
  QLabel plain(name);
  plain.setFont(label.font());
  // The two hints work together: a layout with room gives the label the width a plain QLabel would
  // ask for, and a tight one may shrink it below a quarter of the text.
  EXPECT_EQ(label.sizeHint(), plain.sizeHint()) << "asks for the whole text";
  EXPECT_LT(label.minimumSizeHint().width(), whole / 4) << "gives way to its neighbours";
  label.resize(label.minimumSizeHint());
  EXPECT_EQ(label.shownText(), QString(QChar(0x2026))) << "at its narrowest, the ellipsis alone";
}

TEST_F(SheetTest, ChipNamesThatDoNotFitEndInAnEllipsis) {
  SpeakerConfig config = fiveOne();
  config.layout = SpeakerLayout::s714;
  // Stored before the sheet opens, so that the sheet is built with this layout.
  store->setConfig(config);
  Snapshot::overrideRequested(true);
  auto sheet = openSheet();
  SnapshotDemo::previewMeasuring(
      sheet->calibrator(), {.phase = RoomCalibrator::Phase::running(), .current = Speaker::Ls, .done = {Speaker::L}});
  settle();
  auto* step = qobject_cast<RunningStep*>(sheet->phasePage());
  ASSERT_TRUE(step);
  int cut = 0;
  for (const auto* name : step->findChildren<ElidedLabel*>()) {
    // A name shown whole has nothing to check; the others are counted, because a run in which
    // every name fitted would otherwise pass without testing a single ellipsis.
    if (name->text() == name->shownText()) continue;
    ++cut;
    EXPECT_TRUE(name->shownText().endsWith(QChar(0x2026))) << name->shownText().toStdString();
  }
  EXPECT_GT(cut, 0) << "at this width the longer names do not fit their chips";
  uitest::saveArtifact(sheet->grab().toImage(), QStringLiteral("wizard-running-chips.png"));
}

// The microphone picker's face: an entry wider than the picker ends in "…", one that fits is
// drawn whole, and the entry itself keeps its whole text.
TEST_F(SheetTest, AMicrophoneEntryThatDoesNotFitThePickerEndsInAnEllipsis) {
  auto sheet = openSheet();
  auto* setup = qobject_cast<SetupStep*>(sheet->phasePage());
  ASSERT_TRUE(setup);
  SettingsForm* form = setup->form();
  const AudioDevice longName{.id = 71, .uid = QStringLiteral("long"),
                             .name = QString::fromUtf8("Interfaz de grabación Studio 1612 USB"), .inputChannels = 6};
  const AudioDevice shortName{.id = 72, .uid = QStringLiteral("short"), .name = QStringLiteral("Mic"), .inputChannels = 1};
  // Gives the picker a known list, so the expected entries do not depend on the devices present.
  // An entry joins name and input count: "Mic" with 1 input reads "Mic · 1 entradas".
  form->setDevices({longName, shortName});
  auto* picker = qobject_cast<ElidedComboBox*>(form->micPicker());
  ASSERT_TRUE(picker);
  const struct {
    QString uid, whole;
    bool cut;
  } cases[] = {
      {"long", QString::fromUtf8("Interfaz de grabación Studio 1612 USB · 6 entradas"), true},
      {"short", QString::fromUtf8("Mic · 1 entradas"), false},
  };
  for (const auto& c : cases) {
    // The choice is made in the calibrator's settings rather than in the picker, so the picker has
    // to follow them; settle() gives it the time to do so.
    sheet->calibrator().editSettings([&](auto& s) { s.micUID = c.uid; });
    settle();
    SCOPED_TRACE(c.whole.toStdString());
    EXPECT_EQ(picker->currentText(), c.whole);
    const QString shown = picker->shownText();
    EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.cut) << shown.toStdString();
    // Stricter than the ellipsis check: an entry that fits must be drawn exactly as it is, and a
    // cut one must differ from it.
    EXPECT_EQ(shown == c.whole, !c.cut);
    if (c.cut) {
      EXPECT_TRUE(c.whole.startsWith(shown.chopped(1))) << shown.toStdString();
      EXPECT_LT(picker->fontMetrics().horizontalAdvance(shown), picker->width());
      uitest::saveArtifact(sheet->grab().toImage(), QStringLiteral("wizard-setup-long-microphone.png"));
      // Open, the list widens to the whole entry.
      picker->showPopup();
      settle();
      const QAbstractItemView* list = picker->view();
      // The viewport is measured rather than the list, since entries are drawn inside it, without
      // the frame or a scroll bar.
      EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(c.whole));
      uitest::saveArtifact(list->window()->grab().toImage(), QStringLiteral("wizard-setup-long-microphone-list.png"));
      // Closed before the next case changes the chosen microphone.
      picker->hidePopup();
    }
  }
}

}  // namespace
}  // namespace ambio::test
