/*
 * Hosts the room calibration as a dialog around a RoomCalibrator, which holds the state of the
 * run. Its signals lead to followPhase, which swaps the page, or straight to refresh, which
 * redraws header, notice, error and footer. The footer's buttons come back through trigger as
 * commands to the calibrator. Closing, finishing and destroying the dialog all pass through
 * cancelOnce, so a run does not outlive its sheet.
 */
#include "wizard/CalibrationView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "audio/AudioSystem.h"
#include "audio/Snapshot.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "shell/app/AmbioApp.h"
#include "shell/app/SnapshotHarness.h"
#include "shell/kit/Labels.h"
#include "shell/kit/SymbolView.h"
#include "shell/kit/Theme.h"
#include "wizard/PhasePages.h"
#include "wizard/WizardChips.h"
#include "wizard/WizardFooter.h"
#include "wizard/WizardHeader.h"

namespace ambio {

using FooterModel::Action;

namespace {

// A symbol and a one-colour text, for the notice and error lines.
QWidget* statusLine(const QString& symbol, const QColor& color, QLabel*& text) {
  // The label goes back through the reference so that refresh can set its text; the line itself is
  // returned to be shown or hidden as a whole.
  auto* line = new QWidget;
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new SymbolView(symbol, 12, color), 0, Qt::AlignTop);
  text = Labels::make(QString(), Theme::systemFont(12), color);
  text->setWordWrap(true);
  row->addWidget(text, 1);
  return line;
}

}  // namespace

CalibrationView::CalibrationView(AudioSystem& audio, SpeakerStore& speakers, QWidget* parent)
    : CalibrationView(std::make_unique<RoomCalibrator>(audio, speakers), speakers, parent) {}

// Takes over the calibrator; the speakers are only referred to and must outlive the dialog. The
// order below matters: followPhase ends in refresh, which writes to the widgets that build makes.
CalibrationView::CalibrationView(std::unique_ptr<RoomCalibrator> cal, SpeakerStore& speakers, QWidget* parent)
    : QDialog(parent), cal_(std::move(cal)), speakers_(speakers) {
  build();
  observe();
  followPhase();
}

CalibrationView::~CalibrationView() {
  // Cancel the run, then the pages, then the engine: pages observe the engine to the end.
  cancelOnce();
  // Left to Qt, the child widgets would go only in the base class's destructor, after the members
  // and so after cal_.
  delete page_.data();
  delete footer_;
  footer_ = nullptr;
  cal_.reset();
}

// The factory dereferences both shared objects, so the caller must have an audio system and a
// speaker store.
std::function<QDialog*(SharedObjects, QWidget*)> CalibrationView::sheetFactory() {
  return [](SharedObjects shared, QWidget* parent) -> QDialog* {
    return new CalibrationView(*shared.audio, *shared.speakers, parent);
  };
}

void CalibrationView::installIn(AmbioApp& app) {
  app.setCalibrationSheetFactory(sheetFactory());
  Snapshot::setCalibrationPicture(
      [](std::unique_ptr<RoomCalibrator> cal, SpeakerStore& speakers, AudioSystem&) -> QWidget* {
        // Made without a parent, so it is not modal and belongs to whoever asked for it. The
        // calibrator comes ready made, which leaves the audio system unused.
        return new CalibrationView(std::move(cal), speakers);
      });
}

void CalibrationView::build() {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Theme::panel);
  pal.setColor(QPalette::WindowText, Theme::text);
  setPalette(pal);
  setAutoFillBackground(true);
  // Modality blocks the parent window only, so without a parent none is set.
  if (parentWidget()) setWindowModality(Qt::WindowModal);
  setWindowTitle(QStringLiteral("Calibrar sala"));
  setFixedSize(sheetWidth, sheetHeight);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 22, 22, 22);
  column->setSpacing(14);
  header_ = new WizardHeader;
  column->addWidget(header_);
  auto* area = new QWidget;
  phaseArea_ = new QVBoxLayout(area);
  phaseArea_->setContentsMargins(0, 0, 0, 0);
  // The sheet's size is fixed; the stretch gives the page whatever height the header, the footer
  // and any shown line leave.
  column->addWidget(area, 1);
  noticeLine_ = statusLine(QStringLiteral("checkmark.circle.fill"), Theme::ok, noticeText_);
  column->addWidget(noticeLine_);
  errorLine_ = statusLine(QStringLiteral("exclamationmark.triangle.fill"), Theme::warn, errorText_);
  column->addWidget(errorLine_);
  footer_ = new WizardFooter;
  column->addWidget(footer_);
  connect(footer_, &WizardFooter::triggered, this, &CalibrationView::trigger);
}

void CalibrationView::observe() {
  RoomCalibrator* cal = cal_.get();
  // followPhase ends in refresh, so phaseChanged needs no place in the list below.
  connect(cal, &RoomCalibrator::phaseChanged, this, &CalibrationView::followPhase);
  // A braced list needs a single element type, so a signal with other parameters has to be
  // connected on its own.
  for (auto signal : {&RoomCalibrator::stageChanged, &RoomCalibrator::noticeChanged, &RoomCalibrator::errorChanged,
                      &RoomCalibrator::busyChanged, &RoomCalibrator::settingsChanged, &RoomCalibrator::appliedChanged,
                      &RoomCalibrator::levelsChanged, &RoomCalibrator::resultsChanged, &RoomCalibrator::assistChanged,
                      &RoomCalibrator::hasBackupChanged, &RoomCalibrator::knobCandidatesChanged,
                      &RoomCalibrator::subAlignTargetsChanged})
    connect(cal, signal, this, &CalibrationView::refresh);
}

// A page is swapped only when the phase (or its point) changes; the old one goes later, as it
// may hold the button whose click got us here.
void CalibrationView::followPhase() {
  const Calibration::Phase phase = cal_->phase();
  if (pagePhase_ != phase) {
    if (page_) {
      // Hidden at once, because deleteLater waits for the event loop and the old page would share
      // the area with the new one until then.
      page_->hide();
      page_->deleteLater();
    }
    page_ = makePhasePage(*cal_, speakers_, phase, nullptr);
    phaseArea_->addWidget(page_, 1);
    pagePhase_ = phase;
  }
  // Also runs when the page stays, so the header and footer follow each phase signal.
  refresh();
}

void CalibrationView::refresh() {
  const Calibration::Phase& phase = cal_->phase();
  header_->setChips(WizardChips::chips(phase, cal_->stage()));
  const auto& notice = cal_->notice();
  // A notice belongs to the setup page only and is held back in other phases; an error shows in
  // all of them.
  noticeLine_->setVisible(notice && phase.kind() == Calibration::Phase::Kind::setup);
  noticeText_->setText(notice.value_or(QString()));
  const auto& error = cal_->error();
  errorLine_->setVisible(error.has_value());
  errorText_->setText(error.value_or(QString()));
  footer_->show(WizardFooter::stateOf(*cal_));
}

// Asks for the line's own flag, so the answer holds even when the sheet is not on screen.
bool CalibrationView::noticeShown() const { return !noticeLine_->isHidden(); }
bool CalibrationView::errorShown() const { return !errorLine_->isHidden(); }

// Runs one footer button. Apart from none and dismiss, each case gives the calibrator a command
// and falls out to the footer update at the end.
void CalibrationView::trigger(Action action) {
  RoomCalibrator& cal = *cal_;
  switch (action) {
    case Action::none:
      return;
    case Action::dismiss:
      // accept ends in done, which cancels the run before the dialog finishes.
      accept();
      return;  // the sheet may be gone
    case Action::restoreBackup:
      cal.restoreBackup();
      break;
    case Action::startSubAlignment:
      cal.startSubAlignment();
      break;
    case Action::start:
      cal.start();
      break;
    // Cancels directly, without setting cancelled_, so a run started afterwards is still cancelled
    // when the sheet closes.
    case Action::cancel:
      cal.cancel();
      break;
    case Action::retryLevels:
      cal.chooseLevels(RoomCalibrator::LevelChoice::retry);
      break;
    case Action::checkLevels:
      cal.chooseLevels(RoomCalibrator::LevelChoice::check);
      break;
    case Action::adjustKnobs:
      cal.chooseLevels(RoomCalibrator::LevelChoice::adjustKnobs);
      break;
    case Action::applyLevelsOnly:
      cal.chooseLevels(RoomCalibrator::LevelChoice::applyOnly);
      break;
    case Action::proceed:
      cal.chooseLevels(RoomCalibrator::LevelChoice::proceed);
      break;
    case Action::knobFinish:
      cal.setKnobAction(RoomCalibrator::KnobAction::finish);
      break;
    case Action::knobNoKnob:
      cal.setKnobAction(RoomCalibrator::KnobAction::noKnob);
      break;
    case Action::knobNext:
      cal.setKnobAction(RoomCalibrator::KnobAction::next);
      break;
    case Action::reset:
      cal.reset();
      break;
    case Action::apply:
      cal.apply();
      break;
    case Action::applySubAlignment:
      cal.applySubAlignment();
      break;
  }
  // At once, not a turn later: a second queued click must find "Aplicar" gone.
  footer_->show(WizardFooter::stateOf(cal));
}

void CalibrationView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown more than once, but the meter is started only the first time, and not
  // while a snapshot is requested.
  if (meterStarted_ || Snapshot::requested()) return;
  meterStarted_ = true;
  cal_->startMeter();
}

void CalibrationView::keyPressEvent(QKeyEvent* event) {
  // No button carries the cancel action: Escape does nothing. A held Return presses nothing
  // twice.
  if (event->key() == Qt::Key_Escape) return event->accept();
  // Key_Enter is the one on the keypad. Only auto-repeats are swallowed; the first press goes on
  // to QDialog, which clicks the default button.
  const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (isReturn && event->isAutoRepeat()) return event->accept();
  QDialog::keyPressEvent(event);
}

void CalibrationView::closeEvent(QCloseEvent* event) {
  cancelOnce();
  QDialog::closeEvent(event);
}

// Both accept and reject arrive here, so this covers every ending that does not come as a close
// event.
void CalibrationView::done(int result) {
  cancelOnce();
  QDialog::done(result);
}

void CalibrationView::cancelOnce() {
  // One closing can pass through closeEvent, done and the destructor; only the first cancels.
  if (cancelled_ || !cal_) return;
  // Set before the call, so that a signal sent during cancel and leading back here finds the work
  // already taken.
  cancelled_ = true;
  cal_->cancel();
}

}  // namespace ambio
