#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QToolTip>

#include "SheetFixture.h"
#include "shell/MainView.h"
#include "shell/app/SnapshotDemo.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/WrappedToolTips.h"
#include "wizard/WizardHeader.h"
#include "wizard/steps/SetupStep.h"

namespace ambio::test {
namespace {

using Phase = RoomCalibrator::Phase;

TEST_F(SheetTest, TheMainWindowPresentsTheSheetAndClosingItClearsTheFlag) {
  MainView view(SharedObjects{nullptr, store.get(), nullptr, nullptr});
  int built = 0;
  view.setCalibrationSheetFactory([&](SharedObjects, QWidget* parent) -> QDialog* {
    ++built;
    return new CalibrationView(freshCalibrator(), *store, parent);
  });
  view.show();
  view.setShowCalibration(true);
  settle();
  auto* sheet = qobject_cast<CalibrationView*>(view.calibrationSheet());
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->size(), QSize(980, 680));
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(qobject_cast<SetupStep*>(sheet->phasePage()));
  view.setShowCalibration(true);
  EXPECT_EQ(built, 1);

  // "Cerrar" closes the sheet and clears the flag; a new opening builds a new engine.
  QPointer<CalibrationView> closing = sheet;
  sheet->footer()->button(QStringLiteral("Cerrar"))->click();
  settle();
  flushDeletes();
  EXPECT_FALSE(view.showCalibration());
  EXPECT_FALSE(closing) << "the sheet is deleted once closed";
  view.setShowCalibration(true);
  settle();
  EXPECT_EQ(built, 2);
  // Clearing the flag closes the sheet.
  view.setShowCalibration(false);
  settle();
  EXPECT_FALSE(view.calibrationSheet());
}

TEST_F(SheetTest, ClosingByAnyMeansCancelsTheRunOnce) {
  auto sheet = openSheet();
  RoomCalibrator& cal = sheet->calibrator();
  cal.start();
  ASSERT_TRUE(pumpUntil([&] { return cal.phase() == Phase::waitingForPosition(1); }));
  ASSERT_TRUE(engine->isMeasuring());
  sheet->close();
  EXPECT_FALSE(engine->isMeasuring()) << "closing cancels the run";
  EXPECT_FALSE(cal.busy());
  EXPECT_EQ(cal.knobAction(), RoomCalibrator::KnobAction::finish);
  // A second way of closing cancels nothing more.
  cal.setKnobAction(RoomCalibrator::KnobAction::next);
  sheet->reject();
  sheet->done(QDialog::Accepted);
  EXPECT_EQ(cal.knobAction(), RoomCalibrator::KnobAction::next);
}

TEST_F(SheetTest, EscapeKeepsTheSheetAndReturnPressesOnlyAnEnabledDefault) {
  calibrator->editSettings([](auto& s) { s.micUID.reset(); });
  auto sheet = openSheet();
  RoomCalibrator& cal = sheet->calibrator();
  ProButton* start = sheet->footer()->button(QStringLiteral("Empezar calibración"));
  ASSERT_TRUE(start);
  EXPECT_TRUE(start->isDefault());
  EXPECT_FALSE(start->isEnabled()) << "no microphone chosen";
  EXPECT_FALSE(sheet->footer()->button(QStringLiteral("Alinear subwoofer"))->isEnabled());

  pressKey(*sheet, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->result(), 0);
  pressKey(*sheet, Qt::Key_Return);
  settle();
  EXPECT_EQ(cal.phase(), Phase::setup());
  EXPECT_FALSE(cal.busy());

  // With a microphone, a held Return starts nothing; a press starts the run.
  cal.editSettings([](auto& s) { s.micUID = QStringLiteral("mic-usb"); });
  settle();
  EXPECT_TRUE(start->isEnabled());
  pressKey(*sheet, Qt::Key_Return, true);
  EXPECT_EQ(cal.phase(), Phase::setup());
  pressKey(*sheet, Qt::Key_Return);
  EXPECT_EQ(cal.phase(), Phase::running());
  // The footer follows at once, not a turn later.
  EXPECT_EQ(sheet->footer()->items().front().text, QStringLiteral("Cancelar"));
  EXPECT_FALSE(sheet->footer()->button(QStringLiteral("Empezar calibración")));
  cal.cancel();
}

TEST_F(SheetTest, PagesAndChipsFollowThePhaseAndTheOldPageGoesLater) {
  auto sheet = openSheet();
  RoomCalibrator& cal = sheet->calibrator();
  QPointer<QWidget> setup = sheet->phasePage();
  ASSERT_TRUE(qobject_cast<SetupStep*>(setup));
  EXPECT_EQ(sheet->header()->chips().front().active, true);

  SnapshotDemo::previewLevels(cal, {{Speaker::L, 0}, {Speaker::R, 10}}, false);
  settle();
  flushDeletes();
  EXPECT_FALSE(setup) << "the setup page is gone";
  EXPECT_TRUE(sheet->header()->chips()[1].active);
  EXPECT_TRUE(sheet->footer()->button(QStringLiteral("Ajustar volúmenes")));
  EXPECT_TRUE(sheet->footer()->button(QStringLiteral("Continuar: frecuencia y retardo"))->isEnabled());

  // A change that keeps the phase keeps the page.
  QPointer<QWidget> levels = sheet->phasePage();
  cal.setNoKnob(Speaker::R, true);
  settle();
  EXPECT_EQ(sheet->phasePage(), levels.data());
  EXPECT_FALSE(sheet->footer()->button(QStringLiteral("Ajustar volúmenes"))) << "no candidate left";

  SnapshotDemo::previewSub(cal, std::nullopt, false);
  settle();
  ASSERT_EQ(sheet->header()->chips().size(), 1u);
  EXPECT_EQ(sheet->header()->chips()[0].title, QStringLiteral("Alinear subwoofer"));
  // "Volver" goes back to setup; the four chips come back though the stage stays `sub`.
  sheet->footer()->button(QStringLiteral("Volver"))->click();
  settle();
  EXPECT_EQ(cal.stage(), RoomCalibrator::Stage::sub);
  EXPECT_EQ(sheet->header()->chips().size(), 4u);
  EXPECT_TRUE(qobject_cast<SetupStep*>(sheet->phasePage()));
}

TEST_F(SheetTest, TheNoticeShowsOnlyInSetupAndTheErrorInEveryPhase) {
  auto sheet = openSheet();
  RoomCalibrator& cal = sheet->calibrator();
  cal.loadMicCalibration("/nonexistent/mic.txt");
  settle();
  EXPECT_TRUE(sheet->errorShown());
  EXPECT_FALSE(sheet->noticeShown());
  SnapshotDemo::previewLevels(cal, {{Speaker::L, 0}}, false);
  settle();
  EXPECT_TRUE(sheet->errorShown()) << "in every phase";
}

TEST_F(SheetTest, ScreenshotModeOpensNoMicrophone) {
  Snapshot::overrideRequested(true);
  {
    auto sheet = openSheet();
    EXPECT_FALSE(sheet->calibrator().recorder());
  }
  Snapshot::overrideRequested(false);
  auto sheet = openSheet();
  EXPECT_TRUE(sheet->calibrator().recorder()) << "the meter runs while the sheet is open";
}

TEST_F(SheetTest, ALongFooterTooltipWrapsAtAReadableWidth) {
  auto sheet = openSheet();
  QWidget* button = sheet->footer()->button(QStringLiteral("Alinear subwoofer"));
  ASSERT_TRUE(button);
  ASSERT_GT(button->toolTip().size(), 100);
  const QPoint at = button->rect().center();
  QHelpEvent hover(QEvent::ToolTip, at, button->mapToGlobal(at));
  QApplication::sendEvent(button, &hover);
  QWidget* tip = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    return tip != nullptr;
  }));
  const QFontMetrics fm(tip->font());
  // Several lines of a readable width, not one line across the screen. Qt itself wraps a plain
  // tooltip only when it is wider than the whole screen (the offscreen screen is 800 px wide, a
  // desktop's twice that and more), so the lines must be ours.
  ASSERT_TRUE(qobject_cast<QLabel*>(tip));
  EXPECT_EQ(qobject_cast<QLabel*>(tip)->text(), WrappedToolTips::wrapped(button->toolTip(), fm));
  EXPECT_LE(tip->width(), WrappedToolTips::readableWidth + 20);
  EXPECT_GE(tip->height(), 3 * fm.lineSpacing());
  EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("Mide el subwoofer junto"))) << "the widget keeps its text";

  // The sheet with the tip where the desktop puts it, which may be past the sheet's edge.
  const QRect tipArea(tip->mapToGlobal(QPoint()) - sheet->mapToGlobal(QPoint()), tip->size());
  const QRect area = sheet->rect().united(tipArea);
  QImage picture(area.size(), QImage::Format_ARGB32);
  picture.fill(Qt::black);
  {
    QPainter p(&picture);
    p.drawPixmap(-area.topLeft(), sheet->grab());
    p.drawPixmap(tipArea.topLeft() - area.topLeft(), tip->grab());
  }
  uitest::saveArtifact(picture, QStringLiteral("wizard-footer-tooltip.png"));
  QToolTip::hideText();
}

TEST_F(SheetTest, ContinuarIsDisabledWhileNoSpeakerWasHeardAndDrawnAsItsStyleSays) {
  auto sheet = openSheet();
  SnapshotDemo::previewLevels(sheet->calibrator(), {}, false);
  settle();
  ProButton* proceed = sheet->footer()->button(QStringLiteral("Continuar: frecuencia y retardo"));
  ASSERT_TRUE(proceed);
  EXPECT_FALSE(proceed->isEnabled());
  const QImage picture = sheet->grab().toImage();
  uitest::saveArtifact(picture, QStringLiteral("wizard-levels-continuar-disabled.png"));
  // In the button's left padding: the full accent fill, since the button style has no disabled look.
  const QPoint padding = proceed->mapTo(sheet.get(), QPoint(4, proceed->height() / 2));
  EXPECT_TRUE(uitest::colorNear(picture.pixelColor(padding * picture.devicePixelRatio()), Theme::accent));
}

}  // namespace
}  // namespace ambio::test
