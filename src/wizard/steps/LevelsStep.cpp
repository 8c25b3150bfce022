/*
 * Shows the level results as a table with notices below it, and lets the user mark speakers that
 * have no volume control. Four calibrator signals and the toggle's click all end in refresh, which
 * reads everything again and writes it into the existing widgets. Rows are rebuilt only when the
 * list of speakers or their ok flags changes, so ordinary updates keep the widgets in place. The
 * calibrator holds the toggle's real state: a click sends the opposite value there, and the row
 * then shows what the calibrator reports.
 */
#include "wizard/steps/LevelsStep.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "calibration/RoomCalibrator.h"
#include "calibration/settings/CalibrationText.h"
#include "shell/kit/Baseline.h"
#include "shell/kit/Labels.h"
#include "shell/kit/Paint.h"
#include "shell/kit/PanelStyle.h"
#include "shell/kit/SymbolView.h"
#include "shell/kit/Theme.h"
#include "wizard/steps/LevelsRules.h"
#include "wizard/widgets/RoundedBox.h"
#include "wizard/widgets/SpeakerCell.h"
#include "wizard/widgets/StepTable.h"
#include "wizard/widgets/Texts.h"

namespace ambio {

namespace {

using LevelsRules::LevelResult;

// The deviation bar of a row: track, bar, zero line and value, 300 × 14.
class DeviationBar : public QWidget {
 public:
  DeviationBar() { setFixedSize(300, 14); }
  void setDeviation(double v) {
    // set_ lets the first call through even for 0, which equals the initial v_.
    if (v == v_ && set_) return;
    v_ = v;
    set_ = true;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    p.fillPath(Paint::continuousRect(QRectF(0, 0, w, h), 3), Theme::well);
    const auto bar = LevelsRules::bar(v_, w);
    p.fillPath(Paint::continuousRect(QRectF(bar.left, 0, bar.width, h), 3), bar.fill);
    // Painted after the bar, so the zero line stays visible on top of it.
    p.fillRect(QRectF(bar.zeroX, 0, 1.5, h), Theme::text);
    QFont font = Theme::monoFont(9, Theme::Weight::semibold);
    p.setFont(font);
    p.setPen(Theme::text);
    p.drawText(QRectF(bar.valueX, 0, w, h), Qt::AlignLeft | Qt::AlignVCenter, bar.value);
  }

 private:
  double v_ = 0;
  bool set_ = false;
};

// The "físico" / "software" capsule: a plain button with no chrome of its own.
class KnobToggle : public QAbstractButton {
 public:
  // The class paints itself entirely, so the hand cursor is the sign that it can be clicked. It
  // takes no keyboard focus and paints no focus mark.
  KnobToggle() {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  // Changes only the look; the calibrator is not told. The text must be set before updateGeometry,
  // because sizeHint measures it and the two words differ in width.
  void setNoKnob(bool noKnob) {
    const auto look = LevelsRules::toggle(noKnob);
    noKnob_ = noKnob;
    look_ = look;
    setText(look.text);
    setToolTip(look.tooltip);
    updateGeometry();
    update();
  }
  bool noKnob() const { return noKnob_; }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    // Leaves 7 at each side of the text and 2 above and below it.
    return {fm.horizontalAdvance(text()) + 14, fm.height() + 4};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Paint::capsule(QRectF(rect())), look_.fill);
    p.setPen(look_.textColor);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  bool noKnob_ = false;
  LevelsRules::Toggle look_;
};

// A right-aligned figure of fixed width, which keeps it under its heading, since the row's layout
// has no spacing.
QLabel* cell(const QString& text, int width, const QColor& color) {
  QLabel* l = Labels::make(text, Theme::mono(), color);
  l->setFixedWidth(width);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

}  // namespace

// The widgets of one row that refresh writes to, none of them owned here. A row of an ok result
// has everything except failure; a failed one has only box and failure, and the rest stay null.
// The reader must therefore test the result's ok flag before touching them.
struct LevelsStep::Row {
  RoundedBox* box = nullptr;
  DeviationBar* bar = nullptr;
  QLabel* trim = nullptr;
  QLabel* sweep = nullptr;
  QLabel* snr = nullptr;
  SymbolView* checkSymbol = nullptr;
  QLabel* check = nullptr;
  KnobToggle* toggle = nullptr;
  QLabel* failure = nullptr;
};

LevelsStep::LevelsStep(RoomCalibrator& cal, SpeakerStore&, QWidget* parent) : QWidget(parent), cal_(cal) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);

  auto* titleRow = new QHBoxLayout;
  QLabel* heading = Labels::make(QString::fromUtf8(LevelsRules::title), Theme::systemFont(16, Theme::Weight::bold),
                               Theme::text);
  titleRow->addWidget(heading);
  summary_ = Labels::make({}, Theme::systemFont(12), Theme::dim);
  titleRow->addWidget(summary_);
  titleRow->addStretch(1);
  Baseline::alignLabels(*titleRow, {heading, summary_});
  col->addLayout(titleRow);

  // The table: header row over a scrolling column of rows.
  std::vector<StepTable::Column> titles;
  // The tooltip is attached by comparing the heading's text, so renaming CONTROL in the column
  // list without changing it here would drop the tooltip.
  for (const auto& c : LevelsRules::columns()) {
    const QString title = QString::fromUtf8(c.title);
    titles.push_back({title, c.width, c.trailing,
                      title == QStringLiteral("CONTROL") ? QString::fromUtf8(LevelsRules::controlTooltip) : QString()});
  }
  const auto [table, rows] = StepTable::build(titles, 0);
  rowsLayout_ = rows;
  col->addWidget(panel(table, 10), 1);

  softwareNotice_ = Texts::symbolLabel(QStringLiteral("slider.horizontal.3"), {}, Theme::systemFont(12), Theme::height, true);
  knobNotice_ = Texts::symbolLabel(QStringLiteral("dial.medium"), {}, Theme::systemFont(12), Theme::warn, true);
  col->addWidget(softwareNotice_);
  col->addWidget(knobNotice_);
  warnings_ = new QWidget;
  warningsLayout_ = new QVBoxLayout(warnings_);
  warningsLayout_->setContentsMargins(0, 0, 0, 0);
  warningsLayout_->setSpacing(4);
  col->addWidget(warnings_);

  // One slot serves all four signals, as refresh works from the current state and not from what
  // changed. Running it twice for one change does no harm.
  for (auto signal : {&RoomCalibrator::levelsChanged, &RoomCalibrator::levelsCheckedChanged,
                      &RoomCalibrator::settingsChanged, &RoomCalibrator::knobCandidatesChanged})
    connect(&cal_, signal, this, &LevelsStep::refresh);
  refresh();
}

// Defined here because Row is complete only in this file, and the map's unique_ptr values need
// that to be destroyed.
LevelsStep::~LevelsStep() = default;

// Discards all rows and builds them again in the order of the results, leaving the value cells
// empty for refresh to fill.
void LevelsStep::rebuildRows() {
  for (auto& [speaker, row] : rows_) {
    // Deletion waits for the event loop, so the old box is hidden at once and takes no room beside
    // the new rows. Deleting it directly would be risky, as refresh also runs inside a toggle's
    // own click handler.
    row->box->hide();
    row->box->deleteLater();
  }
  rows_.clear();
  for (const auto& r : cal_.levels()) {
    if (rows_.contains(r.speaker)) continue;  // rows are identified by their speaker
    auto owned = std::make_unique<Row>();
    Row* row = owned.get();
    row->box = new RoundedBox(6);
    row->box->setLook(Theme::raised);
    auto* h = new QHBoxLayout(row->box);
    h->setContentsMargins(10, 6, 10, 6);
    h->setSpacing(0);
    // The cell widths from here on repeat the column list, 170 first, so header and rows line up
    // only while both agree.
    h->addWidget(new SpeakerCell(r.speaker, 170));
    if (r.ok) {
      row->bar = new DeviationBar;
      h->addWidget(row->bar, 0, Qt::AlignVCenter);
      row->trim = cell({}, 80, Theme::text);
      row->sweep = cell({}, 80, Theme::dim);
      row->snr = cell({}, 60, Theme::dim);
      h->addWidget(row->trim);
      h->addWidget(row->sweep);
      h->addWidget(row->snr);
      auto* check = new QWidget;
      check->setFixedWidth(90);
      auto* checkRow = new QHBoxLayout(check);
      checkRow->setContentsMargins(0, 0, 0, 0);
      checkRow->setSpacing(4);
      // The stretch pushes symbol and figure to the right edge, and the figure stays there when
      // the symbol is hidden.
      checkRow->addStretch(1);
      row->checkSymbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), 11, Theme::ok);
      row->check = Labels::make({}, Theme::mono(), Theme::faint);
      checkRow->addWidget(row->checkSymbol, 0, Qt::AlignVCenter);
      checkRow->addWidget(row->check, 0, Qt::AlignVCenter);
      h->addWidget(check);
      auto* control = new QWidget;
      control->setFixedWidth(90);
      auto* controlRow = new QHBoxLayout(control);
      controlRow->setContentsMargins(0, 0, 0, 0);
      controlRow->addStretch(1);
      row->toggle = new KnobToggle;
      row->toggle->setFont(Theme::systemFont(10, Theme::Weight::semibold));
      controlRow->addWidget(row->toggle, 0, Qt::AlignVCenter);
      h->addWidget(control);
      const Speaker speaker = r.speaker;
      KnobToggle* toggle = row->toggle;
      // Speaker and button are captured by value, since r refers to an entry in the calibrator's
      // list that may not outlast this loop. The button is the connection's sender, so it exists
      // whenever the handler runs.
      connect(toggle, &QAbstractButton::clicked, this, [this, speaker, toggle] {
        cal_.setNoKnob(speaker, !toggle->noKnob());
        refresh();  // in place: the toggle being clicked stays
      });
    } else {
      row->failure = Texts::elided({}, Theme::mono(), Theme::danger);
      // One message fills the columns from ANTES to COMPROB.; a failed row has no toggle.
      row->failure->setFixedWidth(LevelsRules::failureWidth);
      h->addWidget(row->failure);
    }
    h->addStretch(1);
    // Inserts ahead of the layout's last item, which therefore stays at the bottom while the rows
    // keep their order.
    rowsLayout_->insertWidget(rowsLayout_->count() - 1, row->box);
    rows_[r.speaker] = std::move(owned);
  }
}

void LevelsStep::refresh() {
  const auto& levels = cal_.levels();
  std::vector<std::pair<Speaker, bool>> keys;
  // The ok flag belongs to the key because it decides which widgets a row has. If a speaker goes
  // from failed to ok, its row has no bar or cells and must be built anew.
  for (const auto& r : levels) keys.emplace_back(r.speaker, r.ok);
  if (keys != rowKeys_) {
    rowKeys_ = keys;
    rebuildRows();
  }
  summary_->setText(LevelsRules::summary(levels, cal_.levelsChecked()));
  const auto noKnob = cal_.noKnobSpeakers();
  for (const auto& r : levels) {
    // at would throw for a speaker without a row; the key comparison above makes sure that each
    // result has one.
    Row* row = rows_.at(r.speaker).get();
    if (!r.ok) {
      row->failure->setText(LevelsRules::failureText(r));
      continue;
    }
    // Positive when the speaker is louder than its goal: a sensitivity of 84 against a goal of 78
    // draws a bar of +6.
    row->bar->setDeviation(r.sensDb - r.goalDb);
    row->trim->setText(LevelsRules::trimText(r.trimDb));
    Labels::setColor(*row->trim, LevelsRules::trimColor(r.trimDb));
    row->sweep->setText(LevelsRules::sweepText(r.sweepDb));
    row->snr->setText(snrText(r.snrDb));  // as the warnings write it
    Labels::setColor(*row->snr, LevelsRules::snrColor(r.snrDb));
    const auto check = LevelsRules::check(r.checkDb);
    row->check->setText(check.text);
    Labels::setColor(*row->check, check.color);
    // With no check value there is only a dash, so the symbol is hidden and its name and colour
    // are left as they were.
    row->checkSymbol->setVisible(!check.symbol.isEmpty());
    if (!check.symbol.isEmpty()) {
      row->checkSymbol->setName(check.symbol);
      row->checkSymbol->setColor(check.color);
    }
    row->toggle->setNoKnob(noKnob.contains(r.speaker));
  }
  refreshNotices();
}

// Updates the two notices and the list of warnings. Each notice is hidden when its rule returns
// nothing, and the accessors below rely on that hidden state.
void LevelsStep::refreshNotices() {
  const auto& levels = cal_.levels();
  const auto software = LevelsRules::softwareNotice(levels, cal_.noKnobSpeakers());
  softwareNotice_->setVisible(software.has_value());
  // The label inside is looked up by its object name "text", so a change to that name in
  // Texts::symbolLabel has to be made here and in the accessors too.
  softwareNotice_->findChild<QLabel*>(QStringLiteral("text"))->setText(software.value_or(QString()));
  const auto candidates = cal_.knobCandidates();
  const auto knob = LevelsRules::knobNotice(candidates);
  knobNotice_->setVisible(knob.has_value());
  knobNotice_->findChild<QLabel*>(QStringLiteral("text"))->setText(knob.value_or(QString()));

  QStringList items;
  for (const auto& w : LevelsRules::warnings(levels)) items << w;
  // Warning labels are replaced only when the texts differ, so a toggle click that changes none of
  // them leaves the labels alone.
  if (items != warningTexts_) {
    warningTexts_ = items;
    // takeAt hands the layout item to the caller, and deleting the item does not delete its
    // widget, so both are disposed of separately.
    while (auto* item = warningsLayout_->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    for (const auto& text : items)
      warningsLayout_->addWidget(
          Texts::symbolLabel(QStringLiteral("exclamationmark.triangle"), text, Theme::systemFont(11), Theme::warn, true));
  }
  // Set on every pass, since an empty first list equals the initial warningTexts_ and skips the
  // block above.
  warnings_->setVisible(!items.isEmpty());
}

QString LevelsStep::summaryText() const { return summary_->text(); }

QWidget* LevelsStep::row(Speaker speaker) const {
  const auto it = rows_.find(speaker);
  return it == rows_.end() ? nullptr : it->second->box;
}

// Null both for an unknown speaker and for a failed row, which has no toggle.
QAbstractButton* LevelsStep::toggle(Speaker speaker) const {
  const auto it = rows_.find(speaker);
  return it == rows_.end() ? nullptr : it->second->toggle;
}

std::optional<QString> LevelsStep::softwareNotice() const {
  // isHidden reports only the widget's own flag. isVisible would also be false while the whole
  // step is not on screen, and the notice would seem to be absent.
  if (softwareNotice_->isHidden()) return std::nullopt;
  return softwareNotice_->findChild<QLabel*>(QStringLiteral("text"))->text();
}

std::optional<QString> LevelsStep::knobNotice() const {
  if (knobNotice_->isHidden()) return std::nullopt;
  return knobNotice_->findChild<QLabel*>(QStringLiteral("text"))->text();
}

QStringList LevelsStep::warningTexts() const { return warningTexts_; }

}  // namespace ambio
