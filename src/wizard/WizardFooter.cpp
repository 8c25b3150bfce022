/*
 * Keeps a row of widgets in step with the item list of the current phase. The sheet takes a
 * snapshot with stateOf and passes it to show, which rebuilds the row if the phase kind changed
 * and then applies every item to its widget. items_ and widgets_ run in parallel by index, spacers
 * included.
 */
#include "wizard/WizardFooter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

#include "calibration/RoomCalibrator.h"
#include "shell/kit/Labels.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/SymbolView.h"
#include "shell/kit/Theme.h"

namespace ambio {

using FooterModel::Item;

namespace {

// The label of an applied result: a symbol and a text in the tint.
class FooterLabel : public QWidget {
 public:
  explicit FooterLabel(const Item& item) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QColor color = item.tint.value_or(Theme::text);
    row->addWidget(new SymbolView(item.symbol, 12, color));
    row->addWidget(Labels::make(item.text, Theme::systemFont(12, Theme::Weight::semibold), color));
  }
};

}  // namespace

WizardFooter::WizardFooter(QWidget* parent) : QWidget(parent) {
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
}

// Copies what the footer needs into plain values, so FooterModel can decide without access to the
// engine.
FooterModel::State WizardFooter::stateOf(const RoomCalibrator& cal) {
  FooterModel::State s;
  s.phase = cal.phase().kind();
  s.busy = cal.busy();
  s.hasMic = cal.settings().micUID.has_value();
  s.hasBackup = cal.hasBackup();
  s.hasSubAlignTargets = cal.subAlignTargets().has_value();
  s.applied = cal.applied();
  s.anyLevelOk = std::ranges::any_of(cal.levels(), &RoomCalibrator::LevelResult::ok);
  s.hasKnobCandidates = !cal.knobCandidates().empty();
  s.assist = cal.assist();
  s.anyResultOk = std::ranges::any_of(cal.results(), &RoomCalibrator::SpeakerResult::ok);
  return s;
}

void WizardFooter::show(const FooterModel::State& state) {
  auto items = FooterModel::items(state);
  if (builtFor_ != state.phase) {
    build(items);
    builtFor_ = state.phase;
  }
  // Runs before items_ is replaced, because apply compares each new item with the old one at the
  // same index.
  for (std::size_t i = 0; i < items.size(); ++i) apply(i, items[i]);
  items_ = std::move(items);
}

void WizardFooter::build(const std::vector<Item>& items) {
  for (QWidget* w : widgets_)
    if (w) {
      w->hide();
      w->deleteLater();  // a footer button may be the one whose click changed the phase
    }
  // Deleting the layout items afterwards does not delete their widgets; those are released by
  // deleteLater above.
  widgets_.clear();
  while (QLayoutItem* old = row_->takeAt(0)) delete old;
  // With no old items left, the next apply treats each button as changed and sets its symbol,
  // style and tooltip, which build leaves out.
  items_.clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    QWidget* widget = nullptr;
    switch (item.kind) {
      case Item::Kind::spacer:
        row_->addStretch(1);
        break;
      case Item::Kind::label:
        widget = new FooterLabel(item);
        break;
      case Item::Kind::button: {
        auto* b = new ProButton(item.text);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);  // Return reaches the sheet, which ignores auto-repeat
        const FooterModel::Action action = item.action;
        connect(b, &QPushButton::clicked, this, [this, action] { emit triggered(action); });
        widget = b;
        break;
      }
    }
    if (widget) row_->addWidget(widget, 0, Qt::AlignVCenter);
    // A spacer pushes null, which keeps the widget index equal to the item index.
    widgets_.push_back(widget);
  }
}

void WizardFooter::apply(std::size_t i, const Item& item) {
  QWidget* widget = widgets_[i];
  if (!widget) return;
  if (auto* b = qobject_cast<ProButton*>(widget)) {
    // Skips the restyling when nothing in the item changed, since show may be called often with
    // the same state.
    if (i >= items_.size() || items_[i] != item) {
      b->setText(item.text);
      b->setSymbol(item.symbol);
      b->setButtonStyle(ProButtonStyle{item.tint, item.prominent});
      b->setToolTip(item.tooltip);
    }
    b->setEnabled(item.enabled);
    // A hidden button must give up the default, or Return could trigger it instead of the visible
    // prominent one.
    b->setDefault(item.isDefault && item.shown);
  }
  widget->setVisible(item.shown);
}

// The shown test matters because a phase can hold hidden buttons. Matching uses the last items
// given to show, so before the first call the result is null.
ProButton* WizardFooter::button(const QString& text) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].kind == Item::Kind::button && items_[i].shown && items_[i].text == text)
      return qobject_cast<ProButton*>(widgets_[i]);
  return nullptr;
}

}  // namespace ambio
