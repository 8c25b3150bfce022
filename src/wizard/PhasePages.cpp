/*
 * Chooses and builds the widget that fills the phase area, and holds the small page shown while
 * the engine analyses. Each call builds a new page, so nothing carries over from an earlier one
 * except what the engine and the store hold.
 */
#include "wizard/PhasePages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "calibration/RoomCalibrator.h"
#include "shell/kit/Labels.h"
#include "shell/kit/Theme.h"
#include "shell/kit/Spinner.h"
#include "wizard/steps/KnobStep.h"
#include "wizard/steps/LevelsStep.h"
#include "wizard/steps/PositionStep.h"
#include "wizard/steps/ResultsStep.h"
#include "wizard/steps/RunningStep.h"
#include "wizard/steps/SetupStep.h"
#include "wizard/steps/SubResultsStep.h"

namespace ambio {

// The page is a child of parent, which deletes it; with a null parent the caller owns it. The
// engine and the store are passed on by reference. Only the position page takes a value from the
// phase itself, its point.
QWidget* makePhasePage(RoomCalibrator& cal, SpeakerStore& speakers, const Calibration::Phase& phase,
                       QWidget* parent) {
  using Kind = Calibration::Phase::Kind;
  switch (phase.kind()) {
    case Kind::setup:
      return new SetupStep(cal, speakers, parent);
    case Kind::analyzing:
      return new AnalyzingView(cal, parent);
    case Kind::running:
      return new RunningStep(cal, speakers, parent);
    case Kind::waitingForPosition:
      return new PositionStep(cal, speakers, phase.point(), parent);
    case Kind::levels:
      return new LevelsStep(cal, speakers, parent);
    case Kind::knobs:
      return new KnobStep(cal, speakers, parent);
    case Kind::results:
      return new ResultsStep(cal, speakers, parent);
    case Kind::subResults:
      return new SubResultsStep(cal, speakers, parent);
  }
  // Reached only by a kind outside the cases above; callers therefore never get null.
  return new QWidget(parent);
}

AnalyzingView::AnalyzingView(RoomCalibrator& cal, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // This stretch and the equal one at the end share the spare height, which centres the spinner
  // and text vertically.
  column->addStretch(1);
  column->addWidget(new Spinner(Spinner::Size::large), 0, Qt::AlignHCenter);
  auto* status = Labels::make(cal.status(), Theme::systemFont(13), Theme::dim);
  column->addWidget(status, 0, Qt::AlignHCenter);
  column->addStretch(1);
  // The label is the context object, so Qt drops the connection when the label is destroyed and
  // the lambda cannot touch a dead one.
  connect(&cal, &RoomCalibrator::statusChanged, status, [status, &cal] { status->setText(cal.status()); });
}

}  // namespace ambio
