/*
 * Shows where to put the microphone and posts the user's confirmation to the calibrator. The
 * constructor builds the widgets first and connects signals afterwards, because the shortcuts and
 * the click handler need the button that buildColumn creates. From then on data flows one way: a
 * calibrator signal triggers a refresh, which reads the calibrator's current values, passes them
 * through MeasuringRules and writes the results into the widgets. Changes of stage, settings or
 * finished points refresh the whole page, while the microphone level has a lighter path of its
 * own. The point number is set at construction and stays the same for the life of the page.
 */
#include "wizard/steps/PositionStep.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

#include "calibration/RoomCalibrator.h"
#include "shell/kit/Labels.h"
#include "shell/kit/LevelMeter.h"
#include "shell/kit/Paint.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/SymbolView.h"
#include "shell/kit/Theme.h"
#include "wizard/charts/ListeningZoneView.h"
#include "wizard/steps/MeasuringRules.h"
#include "wizard/widgets/Texts.h"

namespace ambio {

namespace {

// The number of a numbered row: black on an accent circle, 20 × 20.
class StepNumber : public QWidget {
 public:
  // The fixed size matches the 20 × 20 rectangle that paintEvent draws in.
  explicit StepNumber(int number) : number_(number) { setFixedSize(20, 20); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 20, 20));
    p.fillPath(circle, Theme::withOpacity(Theme::accent, 0.85));
    p.setFont(Theme::systemFont(11, Theme::Weight::heavy));
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QString::number(number_));
  }

 private:
  int number_;
};

// One dot per microphone point, 10 across and 6 apart.
class ProgressDots : public QWidget {
 public:
  // Replaces all the dots and resizes the widget to fit them.
  void setDots(std::vector<MeasuringRules::DotLook> dots) {
    dots_ = std::move(dots);
    // Each dot takes 16 pixels, 10 for itself and 6 for the gap, and the last gap is dropped: 3
    // dots give 3 · 16 - 6 = 42. An empty list needs its own case, as the formula would give a
    // negative width.
    setFixedSize(dots_.empty() ? 0 : static_cast<int>(dots_.size()) * 16 - 6, 10);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < dots_.size(); ++i) {
      // The step of 16 must match the one in setDots, or the last dots would be cut off or leave a
      // blank edge.
      const QRectF box(static_cast<double>(i) * 16, 0, 10, 10);
      QPainterPath circle;
      circle.addEllipse(box);
      p.fillPath(circle, dots_[i].fill);
      QPainterPath ring;
      ring.addEllipse(Paint::strokeRect(box, 1));
      p.setPen(Paint::pen(dots_[i].outline, 1));
      p.setBrush(Qt::NoBrush);
      p.drawPath(ring);
    }
  }

 private:
  std::vector<MeasuringRules::DotLook> dots_;
};

}  // namespace

PositionStep::PositionStep(RoomCalibrator& cal, SpeakerStore&, int position, QWidget* parent)
    : QWidget(parent), cal_(cal), position_(position) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(18);
  plan_ = new ListeningZoneView(false);
  plan_->setFixedSize(440, 470);
  layout->addWidget(plan_, 0, Qt::AlignTop);
  layout->addWidget(buildColumn(), 1);

  // These three signals change the texts, the plan or the dots, so they share the full refresh.
  for (auto signal : {&RoomCalibrator::stageChanged, &RoomCalibrator::settingsChanged,
                      &RoomCalibrator::donePositionsChanged})
    connect(&cal_, signal, this, &PositionStep::refresh);
  // The level is kept apart from refresh so that a new reading touches just the symbol, the meter
  // and the number, without going through the plan and the instructions.
  connect(&cal_, &RoomCalibrator::micLevelDbChanged, this, &PositionStep::refreshMeter);

  // Return confirms, at once and once per press; the confirmation runs a turn later, when the
  // click has finished.
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    // Both the main Return key and the keypad's Enter need a shortcut, since Qt treats them as
    // different keys.
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setAutoRepeat(false);
    // The key goes through the button's click, so keyboard and mouse share the one handler below,
    // and a disabled button ignores both.
    connect(shortcut, &QShortcut::activated, button_, &QPushButton::click);
  }
  connect(button_, &QPushButton::clicked, this, [this] {
    // The context object is the calibrator and the inner lambda does not capture this page, so the
    // posted call still runs if the page is destroyed in between. If the calibrator goes first, Qt
    // drops the call, and the QPointer gives a second check.
    QMetaObject::invokeMethod(
        &cal_, [cal = QPointer<RoomCalibrator>(&cal_)] {
          if (cal) cal->confirmPosition();
        },
        Qt::QueuedConnection);
  });
  // No signal has arrived yet, so both refreshes are called once to fill the labels that
  // buildColumn left empty.
  refresh();
  refreshMeter();
}

// Creates the right-hand column and stores the widgets that the refresh methods update later. It
// must run once and before either of them, as they use these pointers without a null check.
QWidget* PositionStep::buildColumn() {
  auto* column = new QWidget;
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 6, 0, 0);
  col->setSpacing(16);

  auto* title = new QVBoxLayout;
  title->setSpacing(4);
  stageLine_ = Labels::make({}, Theme::systemFont(11, Theme::Weight::bold, 1.5), Theme::accent);
  heading_ = Labels::make({}, Theme::systemFont(22, Theme::Weight::bold), Theme::text);
  height_ = Labels::make({}, Theme::systemFont(13), Theme::dim);
  title->addWidget(stageLine_);
  title->addWidget(heading_);
  title->addWidget(height_);
  col->addLayout(title);

  // Left empty here; refresh fills it, because the number and wording of the instructions depend
  // on the stage and the countdown.
  stepsLayout_ = new QVBoxLayout;
  stepsLayout_->setSpacing(10);
  col->addLayout(stepsLayout_);

  auto* micRow = new QHBoxLayout;
  micRow->setSpacing(10);
  mic_ = new SymbolView(QStringLiteral("mic.fill"), 13, Theme::faint);
  meter_ = new HMeter(-120);
  meter_->setFixedSize(200, 8);
  readout_ = Labels::make({}, Theme::mono(), Theme::dim);
  micRow->addWidget(mic_, 0, Qt::AlignVCenter);
  micRow->addWidget(meter_, 0, Qt::AlignVCenter);
  micRow->addWidget(readout_, 0, Qt::AlignVCenter);
  micRow->addWidget(Labels::make(QString::fromUtf8("micrófono"), Theme::systemFont(11), Theme::faint), 0,
                    Qt::AlignVCenter);
  micRow->addStretch(1);
  col->addLayout(micRow);

  auto* dotsRow = new QHBoxLayout;
  dotsRow->setSpacing(6);
  dots_ = new ProgressDots;
  doneText_ = Labels::make({}, Theme::systemFont(11), Theme::dim);
  doneText_->setContentsMargins(4, 0, 0, 0);
  dotsRow->addWidget(dots_, 0, Qt::AlignVCenter);
  dotsRow->addWidget(doneText_, 0, Qt::AlignVCenter);
  dotsRow->addStretch(1);
  col->addLayout(dotsRow);

  // Takes up the spare height, which keeps the button row at the bottom however many instructions
  // are shown.
  col->addStretch(1);

  auto* buttonRow = new QHBoxLayout;
  button_ = new ProButton(MeasuringRules::measureButtonText(position_), ProButtonStyle{Theme::accent, true});
  button_->setSymbol(QStringLiteral("play.fill"));
  button_->setContentsMargins(6, 0, 6, 0);
  button_->setDefault(true);
  buttonRow->addWidget(button_, 0, Qt::AlignVCenter);
  // The note wraps beside the button rather than run past the column's edge.
  silenceNote_ = Texts::wrapping(QString::fromUtf8(MeasuringRules::silenceNote), Theme::systemFont(11), Theme::faint);
  buttonRow->addWidget(silenceNote_, 1, Qt::AlignVCenter);
  col->addLayout(buttonRow);
  return column;
}

void PositionStep::refresh() {
  const auto& settings = cal_.settings();
  // One list serves the heading, the plan and the dots, so they agree with each other within a
  // refresh.
  const auto points = cal_.micPoints();
  // The point may be absent from the list; the heading and the height line then use their
  // fallbacks.
  const auto point = MeasuringRules::pointWithId(points, position_);
  stageLine_->setText(MeasuringRules::stageLine(cal_.stage(), position_, settings.positions));
  heading_->setText(MeasuringRules::pointHeading(point));
  height_->setText(MeasuringRules::heightLine(point));
  plan_->setPoints(points);
  plan_->setCurrent(position_);
  plan_->setDone(cal_.donePositions());

  const auto rows = MeasuringRules::steps(cal_.stage(), position_, point, settings.countdownSec);
  QStringList texts;
  for (const auto& r : rows) texts << r.text;
  // The rows are rebuilt only when their wording differs from the labels on screen, so a signal
  // that changes just the finished points leaves them alone. Comparing texts also covers the
  // numbers, since these simply count the rows. On the first call there are no labels, so the rows
  // are built.
  if (texts != stepTexts()) {
    // takeAt hands the layout item to the caller, and deleting the item does not delete its
    // widget, so each needs its own release.
    while (auto* item = stepsLayout_->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    // The labels are children of the rows just released, so their pointers must go before
    // stepTexts reads them again.
    stepLabels_.clear();
    for (const auto& r : rows) {
      auto* row = new QWidget;
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(10);
      h->addWidget(new StepNumber(r.number), 0, Qt::AlignTop);
      QLabel* text = Texts::wrapping(r.text, Theme::systemFont(13), Theme::text);
      text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      // The stretch gives the text all the width beside the number, and the text wraps within it.
      h->addWidget(text, 1);
      stepLabels_.push_back(text);
      stepsLayout_->addWidget(row);
    }
  }

  std::vector<MeasuringRules::DotLook> dots;
  // Progress is looked up by the point's id, so finished points may come in any order.
  for (const auto& p : points)
    dots.push_back(MeasuringRules::progressDot(cal_.donePositions().contains(p.id), p.id == position_));
  // The member is a plain QWidget pointer because ProgressDots is local to this file. The cast
  // holds as long as buildColumn stores nothing else in it.
  static_cast<ProgressDots*>(dots_)->setDots(std::move(dots));
  doneText_->setText(MeasuringRules::pointsMeasured(cal_.donePositions().size(), settings.positions));
}

void PositionStep::refreshMeter() {
  const double db = cal_.micLevelDb();
  mic_->setColor(MeasuringRules::micSymbolColor(db));
  meter_->setDb(db);
  readout_->setText(MeasuringRules::micReadout(db));
}

QString PositionStep::stageLine() const { return stageLine_->text(); }
QString PositionStep::heading() const { return heading_->text(); }
QString PositionStep::heightLine() const { return height_->text(); }
QString PositionStep::micReadout() const { return readout_->text(); }
QString PositionStep::pointsMeasured() const { return doneText_->text(); }

// Reads back the labels on screen. refresh relies on this as its record of what is shown, so the
// texts must be set unaltered.
QStringList PositionStep::stepTexts() const {
  QStringList out;
  for (const QLabel* l : stepLabels_) out << l->text();
  return out;
}

}  // namespace ambio
