/*
 * Shows the plug-in slots of one speaker as fixed rows, each a stack of three pages: the slot, the
 * add button or a blank. setSlots and the rack's loading and error signals all end in sync(),
 * which picks the page for each row and dresses it. Clicks and menu items go through run(), which
 * calls the rack with the slot's id or hands a target to the picker callback. The view never edits
 * its own list after an action; the rows change when setSlots brings a new one.
 */
#include "shell/console/PluginSlotsView.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "audio/AudioSystem.h"
#include "shell/kit/Icons.h"
#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

namespace {

using Weight = Theme::Weight;
constexpr double kRadius = 5;

// The slot's name, leading-aligned on one line.
class NameButton : public QAbstractButton {
 public:
  NameButton() {
    // The 52 px here, the 20 px of the power button and the 12 px margin for the position number
    // add up to 84 px; adjust them together.
    setFixedSize(52, PluginSlotsView::rowHeight);
    setFont(Theme::systemFont(9, Weight::semibold));
    setFocusPolicy(Qt::NoFocus);
  }
  // A plain field: setting it does not repaint, so PluginSlotRow::setLook calls update()
  // afterwards.
  QColor ink;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(ink);
    const QRectF box(rect());
    // The name is cut only while painting, so text() keeps it whole.
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, width()));
  }
};

// The power symbol.
class PowerButton : public QAbstractButton {
 public:
  PowerButton() {
    setFixedSize(20, PluginSlotsView::rowHeight);
    setFocusPolicy(Qt::NoFocus);
  }
  QColor ink;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The symbol's box is centred in the button, while the whole 20 px width takes the click.
    const double s = Icons::boxForFont(9);
    Icons::paint(p, QStringLiteral("power"), QRectF((width() - s) / 2, (height() - s) / 2, s, s), ink);
  }
};

// The dashed "+ PLUGIN" button.
class AddButton : public QAbstractButton {
 public:
  AddButton() {
    setFixedSize(PluginSlotsView::rowWidth, PluginSlotsView::rowHeight);
    setFont(Theme::systemFont(9, Weight::bold, 0.8));
    setText(PluginSlotLook::addText);
    setToolTip(PluginSlotLook::addToolTip());
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setFont(font());
    p.setPen(Theme::dim);
    p.drawText(box, Qt::AlignCenter, text());
    // The pen changes from the text colour to the dashes only after the label is drawn; the order
    // matters because both use the same painter.
    p.setPen(Paint::dashedPen(Theme::stroke, 1, {3, 3}));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Paint::continuousRect(Paint::strokeRect(box, 1), kRadius));
  }
};

}  // namespace

// ---- one slot's row ---------------------------------------------------------------------------

PluginSlotRow::PluginSlotRow(std::function<QMenu*(QWidget*)> menu, QWidget* parent)
    : QWidget(parent), menu_(std::move(menu)) {
  setFixedSize(PluginSlotsView::rowWidth, PluginSlotsView::rowHeight);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(12, 0, 0, 0);  // the position number is painted in the first 12 px
  line->setSpacing(0);
  name_ = new NameButton;
  power_ = new PowerButton;
  line->addWidget(name_);
  line->addWidget(power_);
}

void PluginSlotRow::setLook(int position, const PluginSlotLook::RowLook& look) {
  // sync() runs for every loading or error change, also those of other slots, so a row whose look
  // is the same skips the repaint.
  if (position == position_ && look == look_) return;
  position_ = position;
  look_ = look;
  // The cast holds because the constructor always puts a NameButton here, and a PowerButton in
  // power_.
  auto* name = static_cast<NameButton*>(name_);
  name->ink = look.nameColor;
  name->setText(look.name);
  name->setToolTip(look.nameToolTip);
  auto* power = static_cast<PowerButton*>(power_);
  power->ink = look.power;
  power->setToolTip(look.powerToolTip);
  // All three need a repaint: the buttons for their ink, and the row for the number and the
  // outline it paints itself.
  name_->update();
  power_->update();
  update();
}

void PluginSlotRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  Paint::fillContinuous(p, box, kRadius, Theme::raised);
  Paint::outlineContinuous(p, box, kRadius, look_.outline);
  p.setFont(Theme::monoFont(8, Weight::heavy));
  p.setPen(look_.position);
  // The number fills the 12 px that the layout's left margin keeps free of the buttons.
  p.drawText(QRectF(0, 0, 12, PluginSlotsView::rowHeight), Qt::AlignCenter, QString::number(position_));
}

void PluginSlotRow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = menu_(this);
  // rowMenu returns null when the row holds no slot, and then nothing opens.
  if (!menu) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// ---- the section --------------------------------------------------------------------------------

PluginSlotsView::PluginSlotsView(Speaker speaker, AudioSystem* audio, PickPlugin pick, QWidget* parent)
    : QWidget(parent), speaker_(speaker), audio_(audio), pick_(std::move(pick)) {
  setFixedSize(rowWidth, sectionHeight);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(3);
  for (int i = 0; i < PluginSlotLook::rows; ++i) {
    // The fixed-size holder keeps the row's place whichever page is on top, so the section doesn't
    // move when slots come and go.
    auto* place = new QWidget;
    place->setFixedSize(rowWidth, rowHeight);
    places_[i] = new QStackedLayout(place);
    // The row knows only its index. Which slot that means is looked up when the menu is opened, so
    // the rows can be built once and reused.
    rows_[i] = new PluginSlotRow([this, i](QWidget* parent) { return rowMenu(i, parent); });
    adds_[i] = new AddButton;
    blanks_[i] = new QWidget;
    places_[i]->addWidget(rows_[i]);
    places_[i]->addWidget(adds_[i]);
    places_[i]->addWidget(blanks_[i]);
    connect(rows_[i]->nameButton(), &QAbstractButton::clicked, this, [this, i] {
      // The index is checked at the click, since the list can be shorter than the number of rows:
      // with one slot, row 1 has no entry to read.
      if (i < static_cast<int>(slots_.size())) run(PluginSlotLook::Action::open, slots_[i].id);
    });
    connect(rows_[i]->powerButton(), &QAbstractButton::clicked, this, [this, i] {
      if (i < static_cast<int>(slots_.size())) run(PluginSlotLook::Action::bypass, slots_[i].id);
    });
    connect(adds_[i], &QAbstractButton::clicked, this, [this] {
      // No slot id in the target means a new plug-in; run() passes an id when one is to be
      // replaced.
      if (pick_) pick_(PluginTarget{speaker_, std::nullopt});
    });
    stack->addWidget(place);
  }
  stack->addStretch();
  // Without an AudioSystem the section still lists its slots, but shows no loading or error state.
  if (audio_) {
    connect(audio_, &AudioSystem::loadingPluginsChanged, this, [this] { sync(); });
    connect(audio_, &AudioSystem::pluginErrorsChanged, this, [this] { sync(); });
  }
  // Puts each row on its right page from the start: with an empty list, row 0 offers the add
  // button and row 1 stays blank.
  sync();
}

void PluginSlotsView::setSlots(std::vector<PluginSlot> list) {
  // Cut before the comparison: a list of three whose first two slots equal the present ones then
  // counts as unchanged and causes no redraw.
  if (list.size() > PluginSlotLook::rows) list.resize(PluginSlotLook::rows);
  if (list == slots_) return;
  slots_ = std::move(list);
  sync();
}

PluginSlotLook::RowKind PluginSlotsView::rowKind(int index) const {
  return PluginSlotLook::rowKind(index, static_cast<int>(slots_.size()));
}

void PluginSlotsView::sync() {
  const int count = static_cast<int>(slots_.size());
  // The speaker's colour is used for the position number of a slot that isn't bypassed.
  const QColor colour = Theme::color(speaker_);
  for (int i = 0; i < PluginSlotLook::rows; ++i) {
    switch (PluginSlotLook::rowKind(i, count)) {
      case PluginSlotLook::RowKind::slot: {
        const PluginSlot& slot = slots_[i];
        bool loading = false;
        std::optional<QString> error;
        if (audio_) {
          const PluginRack& rack = audio_->rack();
          // Loading and errors are kept by the rack under the slot's id, so they stay with the
          // slot when its row changes.
          loading = rack.loadingPlugins()->count(slot.id) > 0;
          if (auto found = rack.pluginErrors()->find(slot.id); found != rack.pluginErrors()->end()) error = found->second;
        }
        // Positions are shown from 1, while rows and slots count from 0.
        rows_[i]->setLook(i + 1, PluginSlotLook::rowLook(slot, loading, error, colour));
        places_[i]->setCurrentWidget(rows_[i]);
        break;
      }
      case PluginSlotLook::RowKind::add: places_[i]->setCurrentWidget(adds_[i]); break;
      case PluginSlotLook::RowKind::empty: places_[i]->setCurrentWidget(blanks_[i]); break;
    }
  }
}

QMenu* PluginSlotsView::rowMenu(int index, QWidget* parent) {
  if (index >= static_cast<int>(slots_.size())) return nullptr;
  // A copy, because slots_ may be replaced while the menu is open and a reference into it would
  // dangle.
  const QUuid id = slots_[index].id;
  auto* menu = new QMenu(parent);
  for (const auto& item : PluginSlotLook::menuItems(index, static_cast<int>(slots_.size()),
                                                    slots_[index].bypass)) {
    // An item without an action is a divider; skipping it here also guards the dereference of
    // item.action further down.
    if (!item.action) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(item.title);
    action->setEnabled(item.enabled);
    // The name is the only mark the removing item carries on its QAction, for code or a style that
    // looks it up.
    if (item.destructive) action->setObjectName(QStringLiteral("destructive"));
    const auto what = *item.action;
    // The slot is named by its id: the row may show another slot by the time the menu acts.
    connect(action, &QAction::triggered, this, [this, what, id] { run(what, id); });
  }
  return menu;
}

void PluginSlotsView::run(PluginSlotLook::Action action, const QUuid& id) {
  using A = PluginSlotLook::Action;
  // Handled before the audio_ test because replacing needs only the picker; it works without an
  // AudioSystem.
  if (action == A::replace) {
    if (pick_) pick_(PluginTarget{speaker_, id});
    return;
  }
  if (!audio_) return;
  switch (action) {
    case A::open: audio_->rack().openPluginUI(id, speaker_); break;
    case A::bypass: audio_->rack().toggleBypass(id, speaker_); break;
    // The rack gets a step relative to the slot's present place: -1 towards the front of the
    // chain, +1 towards its end.
    case A::moveBefore: audio_->rack().movePlugin(id, speaker_, -1); break;
    case A::moveAfter: audio_->rack().movePlugin(id, speaker_, +1); break;
    case A::remove: audio_->rack().removePlugin(id, speaker_); break;
    // Already handled above; listed so that the switch names every action.
    case A::replace: break;
  }
}

}  // namespace ambio
