/*
 * Shows the outcome of the subwoofer alignment, or a spinner while the engine has none. The
 * constructor builds both pages once and ties three engine signals to refresh, which does all the
 * updating: it picks the page, redraws the chart and caption, and rebuilds the column of figures
 * from the current result. The alternative's switch closes the loop, as a click only tells the
 * engine, whose signal then brings refresh back with the new choice. That switch outlives the
 * rebuilds, since it may be the very control being clicked. The query methods at the end read the
 * built widgets, not the engine.
 */
#include "wizard/steps/SubResultsStep.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "calibration/RoomCalibrator.h"
#include "shell/kit/Baseline.h"
#include "shell/kit/Labels.h"
#include "shell/kit/PanelStyle.h"
#include "shell/kit/SectionLabel.h"
#include "shell/kit/SymbolView.h"
#include "shell/kit/Theme.h"
#include "shell/kit/ToggleSwitch.h"
#include "wizard/charts/SubChart.h"
#include "wizard/steps/SubResultsRules.h"
#include "wizard/widgets/Legend.h"
#include "shell/kit/Spinner.h"
#include "wizard/widgets/Texts.h"

namespace ambio {

namespace {

QWidget* divider() {
  auto* line = new QWidget;
  line->setFixedHeight(1);
  // A plain child widget paints no background of its own; without this the palette colour set
  // below would not show and the line would be invisible.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, Theme::stroke);
  line->setPalette(palette);
  return line;
}

// Title over "current → new", the new value in the accent when it changes.
QWidget* figureRow(const QString& title, const QString& current, const QString& next, bool changed) {
  auto* row = new QWidget;
  auto* col = new QVBoxLayout(row);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(3);
  col->addWidget(Labels::make(title, Theme::systemFont(11, Theme::Weight::semibold), Theme::dim));
  auto* values = new QHBoxLayout;
  values->setSpacing(8);
  values->addWidget(Labels::make(current, Theme::mono(), Theme::dim), 0, Qt::AlignVCenter);
  values->addWidget(new SymbolView(QStringLiteral("arrow.right"), 9, Theme::faint), 0, Qt::AlignVCenter);
  values->addWidget(Labels::make(next, Theme::monoFont(13, Theme::Weight::bold), SubResultsRules::newValueColor(changed)),
                    0, Qt::AlignVCenter);
  values->addStretch(1);
  col->addLayout(values);
  return row;
}

}  // namespace

// The speaker store goes unused, hence the parameter without a name.
SubResultsStep::SubResultsStep(RoomCalibrator& cal, SpeakerStore&, QWidget* parent) : QWidget(parent), cal_(cal) {
  pages_ = new QStackedLayout(this);
  pages_->setContentsMargins(0, 0, 0, 0);
  spinnerPage_ = new QWidget;
  auto* centre = new QVBoxLayout(spinnerPage_);
  centre->addWidget(new Spinner(Spinner::Size::large), 0, Qt::AlignCenter);
  pages_->addWidget(spinnerPage_);

  resultPage_ = new QWidget;
  auto* h = new QHBoxLayout(resultPage_);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(14);
  auto* chartCol = new QWidget;
  auto* col = new QVBoxLayout(chartCol);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto* title = new QHBoxLayout;
  // A narrow panel wraps the title beside the legends; it never widens the screen.
  chartTitle_ = Texts::wrapping(QString::fromUtf8(SubResultsRules::chartTitle), Theme::systemFont(14, Theme::Weight::bold),
                                Theme::text);
  title->addWidget(chartTitle_, 1, Qt::AlignVCenter);
  title->addWidget(Legend::make(QStringLiteral("Principales"), Theme::dim));
  title->addWidget(Legend::make(QStringLiteral("Subwoofer"), Theme::lfe));
  title->addWidget(Legend::make(QStringLiteral("Suma antes"), Theme::withOpacity(Theme::danger, 0.8)));
  title->addWidget(Legend::make(QString::fromUtf8("Suma después"), Theme::accent));
  col->addLayout(title);
  chart_ = new SubChart;
  chart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  col->addWidget(chart_, 1);
  // Left empty here, as the crossover limits are known only once there is a result; refresh writes
  // them.
  caption_ = Texts::wrapping({}, Theme::systemFont(11), Theme::dim);
  col->addWidget(caption_);
  h->addWidget(panel(chartCol, 14), 1);

  // The figures keep a fixed width, so a wider or narrower window changes only the chart's panel,
  // the one added with stretch.
  figures_ = new QWidget;
  figures_->setFixedWidth(330);
  figuresLayout_ = new QVBoxLayout(figures_);
  figuresLayout_->setContentsMargins(0, 0, 0, 0);
  figuresLayout_->setSpacing(14);
  h->addWidget(panel(figures_, 14));
  pages_->addWidget(resultPage_);

  // One slot serves the three signals because refresh reads the whole state again and does not
  // need to know what changed. A single loop works since the three share one signature.
  for (auto signal : {&RoomCalibrator::subResultChanged, &RoomCalibrator::subUseAltChanged,
                      &RoomCalibrator::appliedChanged})
    connect(&cal_, signal, this, &SubResultsStep::refresh);
  // The result may already exist when the step is created, and then no signal would announce it.
  refresh();
}

// Without a result only the page changes: the rows and the switch stay in the hidden page until
// the next result replaces them. With one, everything below is read afresh from the engine.
void SubResultsStep::refresh() {
  const auto& result = cal_.subResult();
  if (!result) {
    pages_->setCurrentWidget(spinnerPage_);
    return;
  }
  pages_->setCurrentWidget(resultPage_);
  // shown holds a pointer into the engine's result, so it is used within this call and not stored.
  const auto shown = SubResultsRules::shown(*result, cal_.subUseAlt());
  chart_->setCurves(*result, *shown.sumAfter);
  caption_->setText(SubResultsRules::crossoverCaption(result->crossover));

  // The figures are few: they are built anew; the switch is kept while the alternative exists.
  if (switch_ && !result->alt) switch_ = nullptr;
  // takeAt hands over the layout item, and the loop ends when it returns null. Widgets are not
  // owned by their item, so each is dealt with apart from it.
  while (auto* item = figuresLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The layout holds the switch's row, not the switch, so the row is what gets compared. If
      // switch_ was cleared above, its row is no longer kept and goes with the others.
      const bool keep = switch_ && w == switch_->parentWidget();
      w->hide();
      // Detaching takes the row out of figures_ at once, while deleteLater waits for the event
      // loop. Otherwise alreadyAlignedShown and mainsRowShown could still find a row from the
      // previous result.
      w->setParent(nullptr);
      // Deletion is deferred because refresh can run inside a click on the switch, through
      // setSubUseAlt and its signal.
      if (!keep) w->deleteLater();
    }
    // Frees only the layout item, including the stretch at the end, which has no widget.
    delete item;
  }
  auto* L = figuresLayout_;
  L->addWidget(new SectionLabel(QString::fromUtf8(SubResultsRules::figuresTitle), Theme::dim), 0, Qt::AlignLeft);
  auto* percents = new QHBoxLayout;
  percents->setSpacing(8);
  QLabel* before = Labels::make(SubResultsRules::percent(result->before), Theme::systemFont(22, Theme::Weight::bold),
                                Theme::dim);
  QLabel* after = Labels::make(SubResultsRules::percent(shown.efficiencyAfter),
                               Theme::systemFont(30, Theme::Weight::heavy), Theme::accent);
  percents->addWidget(before);
  percents->addWidget(new SymbolView(QStringLiteral("arrow.right"), 13, Theme::faint), 0, Qt::AlignVCenter);
  percents->addWidget(after);
  percents->addStretch(1);
  Baseline::alignLabels(*percents, {before, after});
  // The percentages are wrapped in a widget because the clearing loop above removes widgets only;
  // a bare nested layout would leave its labels behind.
  auto* percentsBox = new QWidget;
  percentsBox->setLayout(percents);
  // A layout installed on a widget takes the style's default margins unless they are set, which
  // would indent this row against the others.
  percents->setContentsMargins(0, 0, 0, 0);
  L->addWidget(percentsBox);
  L->addWidget(Texts::wrapping(QString::fromUtf8(SubResultsRules::hundredNote), Theme::systemFont(11), Theme::dim));
  if (SubResultsRules::alreadyAligned(*result, cal_.subUseAlt())) {
    QWidget* aligned = Texts::symbolLabel(QStringLiteral("checkmark.circle.fill"), QString::fromUtf8(SubResultsRules::alignedText),
                                          Theme::systemFont(12, Theme::Weight::semibold), Theme::ok, true);
    // The object name is what alreadyAlignedShown searches for, so the two must change together.
    aligned->setObjectName(QStringLiteral("aligned"));
    L->addWidget(aligned);
  }
  L->addWidget(divider());
  // Text and accent follow the same rounding: from 2.04 to 2.01 ms the row reads "2.0 ms" twice
  // and the new value keeps the text colour.
  L->addWidget(figureRow(QStringLiteral("Retardo del subwoofer"), SubResultsRules::delay(result->currentDelayMs),
                         SubResultsRules::delay(shown.subDelayMs),
                         SubResultsRules::delayChanged(result->currentDelayMs, shown.subDelayMs)));
  L->addWidget(figureRow(QStringLiteral("Polaridad del subwoofer"), SubResultsRules::polarityNow(result->currentInverted),
                         SubResultsRules::polarityNew(shown.inverted), shown.inverted != result->currentInverted));
  // altChosen is true only when the alternative exists, so result->alt can be dereferenced here.
  // The row has no current figure to compare with, so it shows a dash and marks the new value as
  // changed.
  if (shown.altChosen) {
    QWidget* mains = figureRow(QStringLiteral("Retardo de los principales"), QString::fromUtf8("—"),
                               SubResultsRules::mainsDelay(result->alt->mainsDelayMs), true);
    mains->setObjectName(QStringLiteral("mains"));
    L->addWidget(mains);
  }
  if (result->alt) {
    L->addWidget(divider());
    L->addWidget(Texts::symbolLabel(QStringLiteral("exclamationmark.triangle"), SubResultsRules::altWarning(*result),
                                    Theme::systemFont(11), Theme::warn, true));
    // Created at the first result that has an alternative and reused by later refreshes, so the
    // button survives the click that caused the rebuild. It is made again if the alternative
    // disappears and comes back.
    if (!switch_) {
      auto* row = new QWidget;
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(8);
      switch_ = new ToggleSwitch(ToggleSwitch::Size::mini);
      h->addWidget(switch_, 0, Qt::AlignVCenter);
      QLabel* label = Labels::make({}, Theme::systemFont(12), Theme::text);
      label->setObjectName(QStringLiteral("switchLabel"));
      h->addWidget(label, 0, Qt::AlignVCenter);
      h->addStretch(1);
      // clicked fires for the user's action and not for setChecked, so the update below cannot
      // write the choice back to the engine.
      connect(switch_, &QAbstractButton::clicked, this, [this](bool on) { cal_.setSubUseAlt(on); });
    }
    {
      // Also silences toggled while the switch takes the engine's value. The braces end the block
      // before the rest of the row is updated.
      const QSignalBlocker block(switch_);
      switch_->setChecked(cal_.subUseAlt());
    }
    // Once the alignment is applied the choice is frozen; appliedChanged runs refresh, which locks
    // or unlocks the switch.
    switch_->setEnabled(!cal_.applied());
    // The label is looked up by its object name inside the kept row and rewritten each time,
    // because the delay it mentions can differ from one result to the next.
    switch_->parentWidget()->findChild<QLabel*>(QStringLiteral("switchLabel"))
        ->setText(SubResultsRules::altSwitchLabel(*result->alt));
    // Adding the row gives it a parent again after the loop detached it. It was hidden explicitly
    // there, so it needs the show() that follows, and in this order: shown without a parent it
    // would become a window.
    L->addWidget(switch_->parentWidget());
    switch_->parentWidget()->show();
    L->addWidget(Texts::wrapping(QString::fromUtf8(SubResultsRules::altNote), Theme::systemFont(10), Theme::faint));
  }
  L->addStretch(1);
}

bool SubResultsStep::spinnerShown() const { return pages_->currentWidget() == spinnerPage_; }

// Null until a result with an alternative has been shown, and again after one without it.
QAbstractButton* SubResultsStep::altSwitch() const { return switch_; }

// Collects the texts in the order of the column, top to bottom. The row itself is tested apart
// from its descendants, because findChildren does not include the widget it is called on.
QStringList SubResultsStep::figureTexts() const {
  QStringList out;
  for (int i = 0; i < figuresLayout_->count(); ++i) {
    QWidget* w = figuresLayout_->itemAt(i)->widget();
    if (!w) continue;
    if (auto* s = qobject_cast<SectionLabel*>(w)) out << s->shownText();
    if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
    for (const QLabel* l : w->findChildren<QLabel*>()) out << l->text();
  }
  return out;
}

// Both queries rely on the rows existing only while they apply: refresh detaches the old ones
// before it builds the new.
bool SubResultsStep::alreadyAlignedShown() const { return figures_->findChild<QWidget*>(QStringLiteral("aligned")) != nullptr; }
bool SubResultsStep::mainsRowShown() const { return figures_->findChild<QWidget*>(QStringLiteral("mains")) != nullptr; }

}  // namespace ambio
