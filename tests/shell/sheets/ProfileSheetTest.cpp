/*
 * Drives the real sheet with mouse and key events and checks what it shows, what it returns and
 * what it does to the calibrations. The fixture's store holds the calibrations, and its call log
 * records the actions the sheet requests, in order. Tests that need a calibration set up the store
 * before opening the sheet, because the opening texts depend on which one is active. The same
 * class serves two modes, creating and renaming, and the later tests cover how each one commits or
 * is dismissed.
 */
#include "shell/sheets/ProfileSheet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/SegmentedControl.h"
#include "shell/sheets/CalibrationsFixture.h"

namespace ambio::test {
namespace {

class ProfileSheetTest : public CalibrationsTest {
 protected:
  // The sheet is shown because several tests later check isVisible() to tell whether it closed.
  // The caller owns it, and it is destroyed when the test's pointer goes out of scope.
  std::unique_ptr<ProfileSheet> open(ProfileSheet::Mode mode = ProfileSheet::Mode::create()) {
    auto sheet = std::make_unique<ProfileSheet>(mode, std::nullopt, calls);
    sheet->show();
    return sheet;
  }
  // Picks a segment by its title with a press and release at its centre, so the sheet reacts as it
  // would to a user rather than to a setter.
  static void chooseLayout(ProfileSheet& sheet, const QString& layout) {
    SegmentedControl* picker = sheet.layoutPicker();
    const int index = static_cast<int>(picker->titles().indexOf(layout));
    // An unknown title gives -1. ASSERT needs a function returning void, and it leaves only this
    // helper: the calling test carries on after the failure.
    ASSERT_GE(index, 0);
    uitest::sendMouse(*picker, QEvent::MouseButtonPress, picker->segmentRect(index).center());
    uitest::sendMouse(*picker, QEvent::MouseButtonRelease, picker->segmentRect(index).center());
  }
  // Clears first, since the field opens with a proposed name and the keys would otherwise add to
  // it. An empty text sends no keys and just leaves the field blank.
  static void typeName(ProfileSheet& sheet, const QString& text) {
    sheet.nameField()->clear();
    QTest::keyClicks(sheet.nameField(), text);
  }
};

TEST_F(ProfileSheetTest, CreateModeOpensWithTheProposedChoices) {
  configureThree();
  auto sheet = open();
  EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Nueva calibración"));
  EXPECT_EQ(sheet->explanationLabel()->text(),
            QStringLiteral("Se guarda aparte: «Estudio 7.1.4» no cambia. Puedes pasar de una a otra en cualquier "
                           "momento desde el menú CALIBRACIÓN."));
  // The proposed name comes from the proposed layout, 2.1, and not from the active «Estudio 7.1.4»
  // that the explanation and the copy choice mention.
  EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Estudio 2.1"));
  EXPECT_EQ(sheet->nameField()->placeholderText(), QStringLiteral("Estudio 2.1"));
  EXPECT_EQ(sheet->layoutPicker()->titles(),
            QStringList({"2.0", "2.1", "5.1", "7.1", "5.1.2", "5.1.4", "7.1.2", "7.1.4"}));
  // The picker reports an index, so it is turned back into a title; the check then survives a
  // change in the order of the layouts.
  EXPECT_EQ(sheet->layoutPicker()->titles()[sheet->layoutPicker()->currentIndex()], QStringLiteral("2.1"));
  EXPECT_TRUE(sheet->layoutHintLabel()->text().startsWith(QStringLiteral("Altavoces: L, R, LFE.")));
  EXPECT_TRUE(sheet->emptyChoice()->isChecked());
  EXPECT_EQ(sheet->emptyChoice()->text(), QStringLiteral("Sin calibrar"));
  EXPECT_EQ(sheet->copyChoice()->text(), QStringLiteral("Copia de «Estudio 7.1.4»"));
  EXPECT_EQ(sheet->startDetailLabel()->text(),
            QStringLiteral("Mantiene la salida de cada altavoz, sin nivel, retardo ni EQ. Después pulsa «Calibrar sala»."));
  EXPECT_EQ(sheet->curvePicker()->currentText(), QStringLiteral("Plana"));
  EXPECT_EQ(sheet->curvePicker()->width(), 220);
  EXPECT_EQ(sheet->cancelButton()->text(), QStringLiteral("Cancelar"));
  EXPECT_EQ(sheet->primaryButton()->text(), QStringLiteral("Crear y cargar"));
  EXPECT_TRUE(sheet->primaryButton()->isDefault());
  EXPECT_EQ(sheet->width(), 480);
}

TEST_F(ProfileSheetTest, WithoutAnActiveCalibrationTheTextsSayTheCurrentOne) {
  // No configure call comes before this, so the store has no active calibration to name.
  auto sheet = open();
  EXPECT_TRUE(sheet->explanationLabel()->text().startsWith(QStringLiteral("Se guarda aparte: «la actual» no cambia.")));
  EXPECT_EQ(sheet->copyChoice()->text(), QStringLiteral("Copia de «la actual»"));
}

TEST_F(ProfileSheetTest, TheNameFollowsTheLayoutUntilTheUserWritesOne) {
  configure();
  auto sheet = open();
  chooseLayout(*sheet, QStringLiteral("5.1.4"));
  EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Estudio 5.1.4"));
  EXPECT_EQ(sheet->layout(), SpeakerLayout::s514);

  // A typed name that does not look generated survives the next layout change, while the speaker
  // hint still follows the layout.
  typeName(*sheet, QStringLiteral("Cine"));
  chooseLayout(*sheet, QStringLiteral("7.1"));
  EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Cine"));
  EXPECT_TRUE(sheet->layoutHintLabel()->text().startsWith(QStringLiteral("Altavoces: L, R, C, LFE, Ls, Rs, Lrs, Rrs.")))
      << sheet->layoutHintLabel()->text().toStdString();

  // Emptying the field hands the name back to the layout: the next choice fills in "Estudio 5.1".
  sheet->nameField()->clear();
  chooseLayout(*sheet, QStringLiteral("5.1"));
  EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Estudio 5.1"));
}

TEST_F(ProfileSheetTest, TheStartingPointSetsTheCurve) {
  configure();
  // Works on a copy of the active configuration and stores it before the sheet opens, so that
  // choosing the copy has a curve to take over.
  SpeakerConfig withCurve = *store.config();
  withCurve.targetCurve = TargetCurve::studio;
  ASSERT_TRUE(store.setConfig(withCurve));
  auto sheet = open();

  QTest::mouseClick(sheet->copyChoice(), Qt::LeftButton);
  EXPECT_TRUE(sheet->keepCalibration());
  EXPECT_EQ(sheet->curvePicker()->currentText(), QStringLiteral("Estudio"));
  EXPECT_EQ(sheet->startDetailLabel()->text(),
            QStringLiteral("Copia niveles, retardos, EQ y plugins de la calibración actual."));
  EXPECT_TRUE(sheet->curveDetailLabel()->text().startsWith(QStringLiteral("Plana con una caída suave")));

  sheet->curvePicker()->setCurrentIndex(3);
  // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user, so
  // the test emits it by hand. Without it the sheet would not be told of the choice.
  emit sheet->curvePicker()->activated(3);
  EXPECT_EQ(sheet->target(), TargetCurve::warm);
  // Going back to the empty start drops the curve just picked: warm becomes flat, both in the
  // picker and in target().
  QTest::mouseClick(sheet->emptyChoice(), Qt::LeftButton);
  EXPECT_EQ(sheet->curvePicker()->currentText(), QStringLiteral("Plana"));
  EXPECT_EQ(sheet->target(), TargetCurve::flat);
}

// Here the active configuration has no curve of its own, so choosing the copy has nothing to put
// in place of the user's pick and atmosMusic stays.
TEST_F(ProfileSheetTest, CopyWithoutACurveKeepsTheChosenOne) {
  configure();
  auto sheet = open();
  sheet->curvePicker()->setCurrentIndex(2);
  emit sheet->curvePicker()->activated(2);
  QTest::mouseClick(sheet->copyChoice(), Qt::LeftButton);
  EXPECT_EQ(sheet->target(), TargetCurve::atmosMusic);
}

TEST_F(ProfileSheetTest, CreatingStopsTheTestSavesPluginsAndLoadsTheNewCalibration) {
  configure();
  auto sheet = open();
  chooseLayout(*sheet, QStringLiteral("7.1.4"));
  typeName(*sheet, QStringLiteral("  Sala\t"));
  QTest::mouseClick(sheet->copyChoice(), Qt::LeftButton);
  QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
  // Comparing the whole log pins the order as well as the calls: the test is stopped and the
  // plugin states are saved before the calibration is created. The name arrives trimmed, "
  // Sala\t" as "Sala".
  EXPECT_EQ(calls->log, (std::vector<QString>{QStringLiteral("stopTest"), QStringLiteral("saveAllPluginStates"),
                                              QStringLiteral("createProfile Sala")}));
  EXPECT_EQ(activeName(), QStringLiteral("Sala"));
  EXPECT_EQ(store.config()->layout, SpeakerLayout::s714);
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  EXPECT_FALSE(sheet->isVisible());
}

// Return in a line edit can reach the sheet twice, through the field's own signal and through the
// dialog's default button. Both routes together must still create one calibration, giving two in
// the store with the one from configure().
TEST_F(ProfileSheetTest, OneReturnInTheNameFieldCommitsOnce) {
  configure();
  auto sheet = open();
  QTest::keyClick(sheet->nameField(), Qt::Key_Return);
  EXPECT_EQ(calls->count(QStringLiteral("createProfile")), 1);
  EXPECT_EQ(store.profiles().size(), 2u);
  // After the first commit, neither a direct done() nor a click on the button may create another
  // calibration.
  sheet->done();
  QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
  EXPECT_EQ(calls->count(QStringLiteral("createProfile")), 1) << "a second commit does nothing";
}

TEST_F(ProfileSheetTest, ABlankNameCannotBeCommitted) {
  configure();
  auto sheet = open();
  // No-break spaces only: the store would ignore such a name, so the sheet must not close on it.
  for (const QString& blank : {QString(), QStringLiteral("  \t "), QStringLiteral("\u00a0\u00a0")}) {
    // A disabled button alone is not enough, because Return in the field and a direct done() can
    // reach the commit without it. Each blank is tried by both routes, and the sheet must stay
    // open with nothing logged.
    typeName(*sheet, blank);
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    sheet->done();
    EXPECT_TRUE(sheet->isVisible());
  }
  EXPECT_TRUE(calls->log.empty());
  typeName(*sheet, QStringLiteral("x"));
  EXPECT_TRUE(sheet->primaryButton()->isEnabled());
}

TEST_F(ProfileSheetTest, EscapeAndCancelLeaveTheStoreAlone) {
  configure();
  // Each way out gets a fresh sheet, since the first pass leaves its own closed. Both must end as
  // Rejected, with no logged call and still one calibration.
  for (const bool escape : {true, false}) {
    auto sheet = open();
    if (escape)
      QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    else
      QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_FALSE(sheet->isVisible());
  }
  EXPECT_TRUE(calls->log.empty());
  EXPECT_EQ(store.profiles().size(), 1u);
}

TEST_F(ProfileSheetTest, RenameModeEditsOnlyTheName) {
  configureThree();
  const auto& cine = profile(QStringLiteral("Cine"));
  auto sheet = open(ProfileSheet::Mode::rename(cine.id, cine.name));
  EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Renombrar calibración"));
  // The controls that only creation needs do not exist in this mode and their accessors return
  // null, so code using them must check the mode or the pointer first.
  EXPECT_EQ(sheet->explanationLabel(), nullptr);
  EXPECT_EQ(sheet->layoutPicker(), nullptr);
  EXPECT_EQ(sheet->curvePicker(), nullptr);
  EXPECT_EQ(sheet->emptyChoice(), nullptr);
  EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Cine"));
  EXPECT_EQ(sheet->nameField()->placeholderText(), QString());
  EXPECT_EQ(sheet->primaryButton()->text(), QStringLiteral("Renombrar"));

  typeName(*sheet, QStringLiteral(" Cine grande "));
  QTest::keyClick(sheet->nameField(), Qt::Key_Return);
  // The log holds the rename and nothing else: no test is stopped and no plugin state is saved,
  // unlike when creating. The typed spaces around the name are trimmed here too.
  EXPECT_EQ(calls->log, std::vector<QString>{QStringLiteral("rename Cine to Cine grande")});
  EXPECT_EQ(activeName(), QStringLiteral("Estudio 7.1.4")) << "renaming loads nothing";
}

// Both renames carry the same name "x", so the differing identities can come only from the ids.
// The 36 characters are 32 hexadecimal digits and 4 hyphens, in upper case and without braces.
TEST_F(ProfileSheetTest, ModeIdentity) {
  const QUuid a = QUuid::createUuid();
  const QUuid b = QUuid::createUuid();
  EXPECT_EQ(ProfileSheet::Mode::create().identity(), QStringLiteral("create"));
  const QString id = ProfileSheet::Mode::rename(a, QStringLiteral("x")).identity();
  EXPECT_EQ(id, a.toString(QUuid::WithoutBraces).toUpper());
  EXPECT_EQ(id.size(), 36);
  EXPECT_NE(id, ProfileSheet::Mode::rename(b, QStringLiteral("x")).identity());
}

}  // namespace
}  // namespace ambio::test
