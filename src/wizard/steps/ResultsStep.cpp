/*
 * Shows the calibration results as a table of speakers beside a detail panel for the selected one.
 * The selection lives in the calibrator: a click on a row only sets it there, and the resulting
 * signal brings the view up to date through refresh. New results clear detailShown_, which makes
 * refresh rebuild both the rows and the detail even when the speakers are the same. A change of
 * selection recolours the rows and rebuilds the detail only if another speaker is to be shown. In
 * refresh the rows come before the detail, because rebuilding the detail sets the flag again.
 */
#include "wizard/steps/ResultsStep.h"

#include <QGridLayout>
#include <functional>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "calibration/RoomCalibrator.h"
#include "shell/kit/Labels.h"
#include "shell/kit/PanelStyle.h"
#include "shell/kit/SectionLabel.h"
#include "shell/kit/SymbolView.h"
#include "shell/kit/Theme.h"
#include "wizard/charts/ResponseChart.h"
#include "wizard/steps/ResultsRules.h"
#include "wizard/widgets/Legend.h"
#include "wizard/widgets/RoundedBox.h"
#include "wizard/widgets/SpeakerCell.h"
#include "wizard/widgets/StepTable.h"
#include "wizard/widgets/Texts.h"

namespace ambio {

using ResultsRules::SpeakerResult;

// A row of the table; the whole padded rectangle answers clicks.
class ResultsStep::Row : public RoundedBox {
 public:
  // The texts are written once, here, so a changed result needs a new row. The click is passed in
  // as a callback, which keeps the row unaware of the calibrator.
  Row(const SpeakerResult& r, std::function<void()> onClick) : RoundedBox(6), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(10, 7, 10, 7);
    h->addWidget(new SpeakerCell(r.speaker, 130));
    const auto columns = ResultsRules::columns();
    if (r.ok) {
      const QString texts[] = {ResultsRules::distanceText(r.distanceM), ResultsRules::delayText(r.delayMs),
                               ResultsRules::trimText(r.trimDb), ResultsRules::bandCountText(r.bands.size())};
      // Column 0 is the speaker cell added above, so value i takes its width from column i + 1.
      for (int i = 0; i < 4; ++i) addCell(*h, texts[i], columns[i + 1].width, Theme::text);
    } else {
      // A failed result gets one cell as wide as the four value columns together, so the warning
      // symbol stays in the same place in every row.
      addCell(*h, QString::fromUtf8("sin señal"), ResultsRules::failureWidth, Theme::danger);
    }
    h->addStretch(1);
    if (!r.warnings.empty())
      h->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11, Theme::warn), 0, Qt::AlignVCenter);
  }
  void setSelected(bool selected) {
    selected_ = selected;
    setLook(selected ? Theme::withOpacity(Theme::accent, 0.14) : Theme::raised,
            selected ? Theme::withOpacity(Theme::accent, 0.6) : QColor(Qt::transparent));
  }
  bool selected() const { return selected_; }
  // The search goes through nested widgets as well, so labels inside the speaker cell are
  // included.
  QStringList texts() const {
    QStringList out;
    for (const QLabel* l : findChildren<QLabel*>()) out << l->text();
    return out;
  }

 protected:
  // Accepting the press makes this row the receiver of the matching release.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The click counts on release and only inside the row, so dragging off it before letting go
    // cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onClick_();
  }

 private:
  void addCell(QHBoxLayout& h, const QString& text, int width, const QColor& color) {
    QLabel* l = Labels::make(text, Theme::mono(), color);
    l->setFixedWidth(width);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h.addWidget(l);
  }

  std::function<void()> onClick_;
  bool selected_ = false;
};

ResultsStep::ResultsStep(RoomCalibrator& cal, SpeakerStore&, QWidget* parent) : QWidget(parent), cal_(cal) {
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(14);

  std::vector<StepTable::Column> titles;
  for (const auto& c : ResultsRules::columns())
    titles.push_back({QString::fromUtf8(c.title), c.width, c.trailing, c.tooltip ? QString::fromUtf8(c.tooltip) : QString()});
  const auto [table, rows] = StepTable::build(titles, std::nullopt);  // the rows keep the style's spacing too
  rowsLayout_ = rows;
  Panel* tablePanel = panel(table, 10);
  tablePanel->setFixedWidth(470);
  h->addWidget(tablePanel);

  detailHost_ = new QWidget;
  detailLayout_ = new QVBoxLayout(detailHost_);
  detailLayout_->setContentsMargins(0, 0, 0, 0);
  h->addWidget(detailHost_, 1);

  // Clearing the flag comes before refresh, which would otherwise see the same speakers and keep
  // the old figures on screen.
  connect(&cal_, &RoomCalibrator::resultsChanged, this, [this] {
    detailShown_ = false;  // the selected speaker's result may be new
    refresh();
  });
  connect(&cal_, &RoomCalibrator::selectedChanged, this, &ResultsStep::refresh);
  refresh();
}

// Changes nothing in the view itself; the highlight and the detail follow when the calibrator
// reports the new selection.
void ResultsStep::select(Speaker speaker) { cal_.setSelected(speaker); }

// Drops all rows and makes new ones from the results. New rows have no selection look yet, so
// refresh must call setSelected on them afterwards.
void ResultsStep::rebuildRows() {
  // deleteLater leaves each widget alive until control returns to the event loop, so a row is not
  // destroyed in the middle of handling its own event.
  for (auto& [speaker, row] : rows_) row->deleteLater();
  rows_.clear();
  for (const auto& r : cal_.results()) {
    // A speaker that appears twice keeps its first result, the same one that selectedResult picks
    // for the detail.
    if (rows_.contains(r.speaker)) continue;
    const Speaker speaker = r.speaker;
    auto* row = new Row(r, [this, speaker] { select(speaker); });
    // Inserting before the layout's last item keeps that item at the end and leaves the rows in
    // the order of the results.
    rowsLayout_->insertWidget(rowsLayout_->count() - 1, row);
    rows_[speaker] = row;
  }
}

// Brings rows, highlight and detail in line with the calibrator, doing only the work that is
// needed.
void ResultsStep::refresh() {
  std::vector<Speaker> keys;
  for (const auto& r : cal_.results()) keys.push_back(r.speaker);
  // Rows change only with the results (the detail is not shown for them yet); a click on a row
  // only changes the selection.
  if (keys != rowKeys_ || !detailShown_) {
    rowKeys_ = keys;
    rebuildRows();
  }
  // With no selection the comparison is false for each speaker, so no row is highlighted.
  for (auto& [speaker, row] : rows_) row->setSelected(cal_.selected() == speaker);
  const SpeakerResult* result = ResultsRules::selectedResult(cal_.results(), cal_.selected());
  // A selected speaker without a result counts as nothing shown, which leads to the placeholder.
  const std::optional<Speaker> shown = result ? std::optional(result->speaker) : std::nullopt;
  if (!detailShown_ || shown != detailSpeaker_) rebuildDetail();
}

// Replaces the whole panel instead of updating it, since its content differs between the
// placeholder and a result, and with the number of bands and warnings.
void ResultsStep::rebuildDetail() {
  if (detail_) {
    // Deletion is deferred, so the old panel is hidden first; a hidden widget takes no room in the
    // layout, and the two panels are not shown together.
    detail_->hide();
    detail_->deleteLater();
  }
  // The chart belongs to the panel being deleted. The pointer stays null when only the placeholder
  // is shown.
  chart_ = nullptr;
  detailShown_ = true;
  const SpeakerResult* result = ResultsRules::selectedResult(cal_.results(), cal_.selected());
  // Remembers whose detail is on screen, so that refresh can tell whether a new selection needs
  // another one.
  detailSpeaker_ = result ? std::optional(result->speaker) : std::nullopt;
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  if (!result) {
    QLabel* placeholder = Labels::make(QString::fromUtf8(ResultsRules::placeholder), Theme::systemFont(13), Theme::dim);
    placeholder->setAlignment(Qt::AlignCenter);
    col->addWidget(placeholder, 1);
  } else {
    col->setSpacing(10);
    auto* title = new QHBoxLayout;
    title->addWidget(Labels::make(ResultsRules::detailTitle(result->speaker), Theme::systemFont(14, Theme::Weight::bold),
                                  Theme::text),
                     0, Qt::AlignVCenter);
    title->addStretch(1);
    title->addWidget(Legend::make(QStringLiteral("Medida"), Theme::dim));
    title->addWidget(Legend::make(QStringLiteral("Objetivo"), Theme::height));
    title->addWidget(Legend::make(QStringLiteral("Corregida"), Theme::accent));
    col->addLayout(title);
    chart_ = new ResponseChart;
    chart_->setSeries(ResultsRules::series(*result));
    chart_->setNormalizeAt(ResultsRules::normalizeAt(result->speaker));
    // Passes the chart the same range that the last line of the detail writes out as the corrected
    // one.
    chart_->setBand(result->range);
    chart_->setMinimumHeight(260);
    chart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    col->addWidget(chart_, 1);
    if (!result->bands.empty()) {
      col->addWidget(new SectionLabel(QStringLiteral("Bandas de EQ"), Theme::dim), 0, Qt::AlignLeft);
      auto* grid = new QGridLayout;
      grid->setHorizontalSpacing(6);
      grid->setVerticalSpacing(6);
      // Equal stretch gives the four columns the same share of the width, even when fewer than
      // four bands fill the row.
      for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);
      for (std::size_t i = 0; i < result->bands.size(); ++i) {
        auto* cell = new RoundedBox(5);
        cell->setLook(Theme::raised);
        auto* cellRow = new QHBoxLayout(cell);
        cellRow->setContentsMargins(6, 6, 6, 6);
        QLabel* text = Labels::make(ResultsRules::bandText(result->bands[i]), Theme::monoSmall(), Theme::text);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);  // a narrow column wraps the text rather than cutting it
        // The small minimum widths, here and on the cell, let the grid shrink with the panel
        // instead of forcing it to the length of the text.
        text->setMinimumWidth(10);
        cellRow->addWidget(text);
        cell->setMinimumWidth(10);
        // Fills the grid row by row: band 5, counted from 0, goes to row 1, column 1.
        grid->addWidget(cell, static_cast<int>(i / 4), static_cast<int>(i % 4));
      }
      col->addLayout(grid);
    }
    for (const auto& w : result->warnings)
      col->addWidget(
          Texts::symbolLabel(QStringLiteral("exclamationmark.triangle"), w, Theme::systemFont(11), Theme::warn, true));
    // A failed result yields no line, so its detail ends with the warnings.
    if (const auto line = ResultsRules::snrLine(*result))
      col->addWidget(Labels::make(*line, Theme::systemFont(11), Theme::dim));
    col->addStretch(0);
  }
  detail_ = panel(content, 14);
  detailLayout_->addWidget(detail_);
}

QWidget* ResultsStep::row(Speaker speaker) const {
  const auto it = rows_.find(speaker);
  return it == rows_.end() ? nullptr : it->second;
}

QStringList ResultsStep::rowTexts(Speaker speaker) const {
  const auto it = rows_.find(speaker);
  return it == rows_.end() ? QStringList() : it->second->texts();
}

bool ResultsStep::rowSelected(Speaker speaker) const {
  const auto it = rows_.find(speaker);
  return it != rows_.end() && it->second->selected();
}

// The warning is recognised by the symbol in the row, not from the result. Any other SymbolView
// placed inside a row would count as a warning too.
bool ResultsStep::rowWarned(Speaker speaker) const {
  const auto it = rows_.find(speaker);
  return it != rows_.end() && it->second->findChild<SymbolView*>() != nullptr;
}

// Section headings are collected after all the plain labels, so the list does not follow the order
// on screen.
QStringList ResultsStep::detailTexts() const {
  QStringList out;
  if (!detail_) return out;
  for (const QLabel* l : detail_->findChildren<QLabel*>()) out << l->text();
  for (const SectionLabel* l : detail_->findChildren<SectionLabel*>()) out << l->shownText();
  return out;
}

}  // namespace ambio
