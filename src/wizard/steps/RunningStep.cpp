/*
 * Builds the measuring screen once, with empty labels, and then fills it from the engine's state.
 * The constructor lays out the two sides, connects the signals and runs rebuildChips and refresh
 * once for the state that already exists. Whichever signal calls it, refresh reads the whole state
 * again, so the order of signals does not matter. The chips alone are replaced later, when the
 * configuration brings another list of speakers; they start with a neutral look, so refresh has to
 * follow rebuildChips.
 */
#include "wizard/steps/RunningStep.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "shell/kit/Labels.h"
#include "shell/kit/Paint.h"
#include "shell/kit/PanelStyle.h"
#include "shell/kit/SectionLabel.h"
#include "shell/kit/SymbolView.h"
#include "shell/kit/Theme.h"
#include "wizard/charts/CalibrationRoomMap.h"
#include "wizard/charts/ListeningZoneView.h"
#include "wizard/charts/ResponseChart.h"
#include "wizard/steps/MeasuringRules.h"
#include "wizard/widgets/ProgressLine.h"
#include "wizard/widgets/RoundedBox.h"
#include "shell/kit/Spinner.h"
#include "wizard/widgets/Texts.h"

namespace ambio {

namespace {

// The countdown over the last measurement: the panel's colour at 0.92, so the chart shows
// faintly through.
class CountdownOverlay : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Leaves 8 % of the chart beneath showing. The labels are child widgets and are painted after
  // this, so the digits keep their full strength.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Paint::continuousRect(QRectF(rect()), 10), Theme::withOpacity(Theme::panel, 0.92));
  }
};

// The constructor installs the layout on the owner, which must not have one yet. Without the zero
// margins Qt would add the style's own around the column.
QVBoxLayout* column(QWidget* owner, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

}  // namespace

RunningStep::RunningStep(RoomCalibrator& cal, SpeakerStore& speakers, QWidget* parent)
    : QWidget(parent), cal_(cal), speakers_(speakers) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  layout->addWidget(buildLeft(), 0, Qt::AlignTop);
  layout->addWidget(buildRight(), 1);

  // The braces form one initializer_list, so these signals must share one signature; a signal with
  // other parameters needs a connect of its own.
  for (auto signal : {&RoomCalibrator::stageChanged, &RoomCalibrator::statusChanged, &RoomCalibrator::countdownChanged,
                      &RoomCalibrator::positionChanged, &RoomCalibrator::currentChanged, &RoomCalibrator::doneChanged,
                      &RoomCalibrator::failedChanged, &RoomCalibrator::failureChanged,
                      &RoomCalibrator::donePositionsChanged, &RoomCalibrator::lastResponseChanged,
                      &RoomCalibrator::lastResponseSpeakerChanged, &RoomCalibrator::settingsChanged})
    connect(&cal_, signal, this, &RunningStep::refresh);
  // The chips come first: in the other order, new ones would keep buildChip's faint circle until
  // the next signal.
  connect(&speakers_, &SpeakerStore::configChanged, this, [this] {
    rebuildChips();
    refresh();
  });
  rebuildChips();
  refresh();
}

QWidget* RunningStep::buildLeft() {
  auto* content = new QWidget;
  content->setFixedWidth(330);
  auto* col = column(content, 8);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  stageTitle_ = new SectionLabel({}, Theme::dim);
  pointTitle_ = Texts::elided({}, Theme::systemFont(10), Theme::dim);
  header->addWidget(stageTitle_, 0, Qt::AlignVCenter);
  header->addStretch(1);
  header->addWidget(pointTitle_, 0, Qt::AlignVCenter);
  col->addLayout(header);
  plan_ = new ListeningZoneView(true);
  plan_->setFixedHeight(210);
  col->addWidget(plan_);
  roomCaption_ = new SectionLabel({}, Theme::dim);
  col->addWidget(roomCaption_, 0, Qt::AlignLeft);
  map_ = new CalibrationRoomMap;
  map_->setFixedHeight(250);
  col->addWidget(map_);
  return panel(content, 14);
}

QWidget* RunningStep::buildRight() {
  auto* right = new QWidget;
  auto* col = column(right, 14);

  auto* statusRow = new QHBoxLayout;
  statusRow->setSpacing(10);
  spinner_ = new Spinner(Spinner::Size::small);
  status_ = Labels::make({}, Theme::systemFont(14, Theme::Weight::semibold), Theme::text);
  percent_ = Labels::make({}, Theme::mono(), Theme::dim);
  statusRow->addWidget(spinner_, 0, Qt::AlignVCenter);
  statusRow->addWidget(status_, 0, Qt::AlignVCenter);
  statusRow->addStretch(1);
  statusRow->addWidget(percent_, 0, Qt::AlignVCenter);
  col->addLayout(statusRow);

  progress_ = new ProgressLine(Theme::accent);
  col->addWidget(progress_);

  chipGrid_ = new QWidget;
  chipLayout_ = new QGridLayout(chipGrid_);
  chipLayout_->setContentsMargins(0, 0, 0, 0);
  chipLayout_->setHorizontalSpacing(8);
  chipLayout_->setVerticalSpacing(8);
  // Equal stretch keeps four columns of one width, also when few speakers leave some empty. The 4
  // must match the one in rebuildChips.
  for (int c = 0; c < 4; ++c) chipLayout_->setColumnStretch(c, 1);
  col->addWidget(chipGrid_);

  // Why the last failed speaker failed, in the colour of its chip.
  failureRow_ = new QWidget;
  auto* failureLine = new QHBoxLayout(failureRow_);
  failureLine->setContentsMargins(0, 0, 0, 0);
  failureLine->setSpacing(6);
  failureLine->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12, Theme::danger), 0,
                         Qt::AlignVCenter);
  failure_ = Labels::make({}, Theme::systemFont(12), Theme::danger);
  failureLine->addWidget(failure_, 1, Qt::AlignVCenter);
  failureRow_->hide();
  col->addWidget(failureRow_);

  // The last measurement's panel with the countdown laid over all of it.
  auto* stack = new QWidget;
  // Both widgets go into cell 0,0 and get the same rectangle. Qt draws later siblings on top, so
  // the overlay has to be added after the chart's panel.
  auto* cell = new QGridLayout(stack);
  cell->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QWidget;
  auto* innerCol = column(inner, 6);
  innerCol->addWidget(new SectionLabel(QStringLiteral("Última medida"), Theme::dim), 0, Qt::AlignLeft);
  chart_ = new ResponseChart;
  chart_->setNormalizeAt(1000);
  chart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  innerCol->addWidget(chart_, 1);
  cell->addWidget(panel(inner, 14), 0, 0);

  overlay_ = new CountdownOverlay;
  auto* overlayCol = new QVBoxLayout(overlay_);
  overlayCol->setSpacing(6);
  overlayCol->addStretch(1);
  QFont big = Theme::systemFont(72, Theme::Weight::heavy);
  seconds_ = Labels::make({}, big, Theme::accent);
  overlayCol->addWidget(seconds_, 0, Qt::AlignHCenter);
  overlayCol->addWidget(Labels::make(QString::fromUtf8(MeasuringRules::countdownTitle),
                                     Theme::systemFont(13, Theme::Weight::semibold), Theme::text),
                        0, Qt::AlignHCenter);
  overlayCol->addWidget(Labels::make(QString::fromUtf8(MeasuringRules::countdownNote), Theme::systemFont(11), Theme::dim),
                        0, Qt::AlignHCenter);
  overlayCol->addStretch(1);
  cell->addWidget(overlay_, 0, 0);
  col->addWidget(stack, 1);
  return right;
}

// Builds one chip and records it in chips_, where refresh finds it. The entry holds plain
// pointers: the grid's widget owns the box once rebuildChips has added it, and the box owns the
// symbol.
QWidget* RunningStep::buildChip(Speaker speaker) {
  auto* box = new RoundedBox(7);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(6);
  auto* symbol = new SymbolView(QStringLiteral("circle"), 12, Theme::faint);
  row->addWidget(symbol, 0, Qt::AlignVCenter);
  row->addWidget(Labels::make(speaker.rawValue(), Theme::systemFont(12, Theme::Weight::bold), Theme::text), 0,
                 Qt::AlignVCenter);
  QLabel* name = Texts::elided(speaker.name(), Theme::systemFont(10), Theme::dim);
  // Ignored keeps the text's width out of the layout's sums, so a long name is shortened instead
  // of widening its column.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(name, 1, Qt::AlignVCenter);
  // An explicit minimum overrides the one worked out from the chip's contents, so the columns can
  // shrink evenly.
  box->setMinimumWidth(10);
  chips_[speaker] = {box, symbol};
  return box;
}

// Brings the chips in line with the configuration's speakers, in their order; without a
// configuration none remain. They fill the grid four to a row: index 5 goes to row 1, column 1,
// since 5 / 4 = 1 and 5 % 4 = 1.
void RunningStep::rebuildChips() {
  const auto& config = speakers_.config();
  std::vector<Speaker> order;
  if (config) order.assign(config->layout.speakers().begin(), config->layout.speakers().end());
  // A configuration change that leaves the speakers as they were keeps the existing widgets. On a
  // first call without a configuration both lists are empty and nothing is built.
  if (order == chipOrder_ && !chips_.empty() == !order.empty()) return;
  chipOrder_ = order;
  // deleteLater destroys the boxes once control is back in the event loop. The map is cleared at
  // once, because a refresh before then must not reach a box due for deletion.
  for (auto& [speaker, chip] : chips_) chip.box->deleteLater();
  chips_.clear();
  for (std::size_t i = 0; i < order.size(); ++i)
    chipLayout_->addWidget(buildChip(order[i]), static_cast<int>(i / 4), static_cast<int>(i % 4));
}

void RunningStep::refresh() {
  const auto& settings = cal_.settings();
  const auto& config = speakers_.config();
  const auto stage = cal_.stage();
  const int position = cal_.position();
  const auto points = cal_.micPoints();

  stageTitle_->setText(MeasuringRules::stageTitle(stage, position, settings.positions));
  pointTitle_->setText(MeasuringRules::pointTitle(points, position));
  plan_->setPoints(points);
  plan_->setCurrent(position);
  plan_->setDone(cal_.donePositions());
  roomCaption_->setText(MeasuringRules::roomCaption(cal_.current()));
  map_->setVisible(config.has_value());
  if (config) map_->setRoom(config->layout, cal_.current(), cal_.done(), cal_.failed());

  // The spinner and the countdown exclude each other: this one flag hides the first and shows the
  // second.
  const bool counting = cal_.countdown().has_value();
  spinner_->setVisible(!counting);
  status_->setText(MeasuringRules::statusText(cal_.status()));
  // One fraction feeds both the percentage and the line, so the two cannot disagree.
  const double fraction =
      MeasuringRules::progress({stage, cal_.done().size(), cal_.donePositions(), position, settings.positions,
                                MeasuringRules::speakerCount(config)});
  percent_->setText(MeasuringRules::percentText(fraction));
  progress_->setValue(fraction);

  chipGrid_->setVisible(config.has_value() && !chips_.empty());
  for (auto& [speaker, chip] : chips_) {
    const bool current = cal_.current() == speaker;
    // Nothing here keeps the three facts from overlapping; MeasuringRules::chip decides which one
    // shows.
    const auto look = MeasuringRules::chip(current, cal_.done().contains(speaker), cal_.failed().contains(speaker));
    chip.symbol->setName(look.symbol);
    chip.symbol->setColor(look.symbolColor);
    chip.box->setLook(look.fill, look.outline);
  }

  failureRow_->setVisible(cal_.failure().has_value());
  failure_->setText(cal_.failure().value_or(QString()));

  chart_->setNormalizeAt(MeasuringRules::lastResponseNormalizeAt(cal_.lastResponseSpeaker()));
  // With no response the empty list is still passed, so that an earlier curve is not left
  // standing.
  std::vector<ResponseChart::Series> series;
  if (cal_.lastResponse()) series.push_back({*cal_.lastResponse(), Theme::accent, false});
  chart_->setSeries(std::move(series));

  overlay_->setVisible(counting);
  // Dereferencing an empty optional is undefined, hence the test. After the countdown the label
  // keeps its last number, so countdownText means something only while countdownShown is true.
  if (counting) seconds_->setText(QString::number(*cal_.countdown()));
}

QString RunningStep::statusText() const { return status_->text(); }
QString RunningStep::percentText() const { return percent_->text(); }
// isHidden looks at the widget's own state, while isVisible is also false when a parent is not
// shown. These readers therefore answer before the step is on screen too.
bool RunningStep::spinnerShown() const { return !spinner_->isHidden(); }
bool RunningStep::countdownShown() const { return !overlay_->isHidden(); }
QString RunningStep::countdownText() const { return seconds_->text(); }
bool RunningStep::roomMapShown() const { return !map_->isHidden(); }

// A speaker without a chip gives null; find, unlike operator[], adds no entry to the map.
const RoundedBox* RunningStep::chipBox(Speaker speaker) const {
  const auto it = chips_.find(speaker);
  return it == chips_.end() ? nullptr : it->second.box;
}

QString RunningStep::failureText() const { return failureRow_->isHidden() ? QString() : failure_->text(); }

QString RunningStep::chipSymbol(Speaker speaker) const {
  const auto it = chips_.find(speaker);
  return it == chips_.end() ? QString() : it->second.symbol->name();
}

}  // namespace ambio
