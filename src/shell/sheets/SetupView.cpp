/*
 * Shows the checklist as a dialog and carries out its actions. A change in a shared object leads
 * to refresh, which gathers facts, has SetupChecklist turn them into steps and hands each step to
 * the row at the same position. A click goes the other way: perform changes a shared object and
 * then refreshes. Rows and controls are built once in the constructor; afterwards they are only
 * updated, shown or hidden.
 */
#include "shell/sheets/SetupView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "audio/AudioSystem.h"
#include "audio/devices/HAL.h"
#include "audio/devices/HandoffController.h"
#include "audio/store/SpeakerStore.h"
#include "platform/desktop/Workspace.h"
#include "platform/hardware/AudioHardware.h"
#include "shell/kit/Baseline.h"
#include "shell/kit/Icons.h"
#include "shell/app/LoginItem.h"
#include "shell/kit/Labels.h"
#include "shell/kit/Paint.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/Theme.h"
#include "shell/kit/ToggleSwitch.h"
#include "shell/kit/WhileShown.h"

namespace ambio {

using SetupChecklist::Action;
namespace hw = platform::hw;

const QString SetupView::privacyAudioCaptureAddress =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AudioCapture");
const QString SetupView::privacyAddress =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy");

// ---- the indicator ----

class SetupView::StepRow::Indicator : public QWidget {
 public:
  Indicator() { setFixedSize(side, side); }
  void set(bool done, int number) {
    // refresh passes the same values many times over; only a real change repaints.
    if (done == done_ && number == number_) return;
    done_ = done;
    number_ = number;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(done_ ? Theme::ok : Theme::raised);
    p.drawEllipse(circle);
    p.setPen(Paint::pen(done_ ? Theme::ok : Theme::strokeStrong, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(Paint::strokeRect(circle, 1));
    if (done_) {
      // The check is placed by hand, half its side left of and above the centre, to sit in the
      // middle of the circle.
      const double s = Icons::boxForFont(12);
      Icons::paint(p, QStringLiteral("checkmark"),
                   QRectF(circle.center().x() - s / 2, circle.center().y() - s / 2, s, s), Qt::black);
      // Returning here keeps the number from being drawn over the check.
      return;
    }
    p.setFont(Theme::monoFont(11, Theme::Weight::bold));
    p.setPen(Theme::dim);
    p.drawText(circle, Qt::AlignCenter, QString::number(number_));
  }

 private:
  static constexpr int side = 26;
  bool done_ = false;
  int number_ = 0;
};

// ---- one step ----

SetupView::StepRow::StepRow(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(12);
  // Made without a parent: adding it to a layout installed on this row makes the row its owner.
  // The labels get theirs when their nested layout is added.
  indicator_ = new Indicator;
  row->addWidget(indicator_, 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  title_ = Labels::make({}, Theme::systemFont(13, Theme::Weight::semibold), Theme::text);
  detail_ = Labels::make({}, Theme::systemFont(11), Theme::dim);
  detail_->setWordWrap(true);
  text->addWidget(title_);
  text->addWidget(detail_);
  // The stretch gives the text all the width that the indicator and the controls leave.
  row->addLayout(text, 1);
  row->addSpacing(8);
  actionBox_ = new QWidget;
  auto* actions = new QHBoxLayout(actionBox_);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(12);
  row->addWidget(actionBox_, 0, Qt::AlignVCenter);
}

void SetupView::StepRow::setStep(const SetupChecklist::Step& step) {
  // Compared before done_ is overwritten. Only done_ affects what the row itself paints; the
  // indicator and labels redraw themselves.
  const bool repaint = step.done != done_;
  done_ = step.done;
  number_ = step.number;
  indicator_->set(step.done, step.number);
  // Setting a text can trigger a new layout of the sheet, so an unchanged one is left alone.
  if (title_->text() != step.title) title_->setText(step.title);
  if (detail_->text() != step.detail) detail_->setText(step.detail);
  // Controls are hidden, not destroyed, so their connections last and a button may run its own
  // click while its step changes. An offered action with no control in this row shows nothing.
  for (auto& [action, control] : actions_) {
    const bool offered = std::find(step.actions.begin(), step.actions.end(), action) != step.actions.end();
    control->setVisible(offered);
  }
  // Hiding the empty box as well gives its width back to the text.
  actionBox_->setVisible(!step.actions.empty());
  if (repaint) update();
}

QString SetupView::StepRow::title() const { return title_->text(); }
QString SetupView::StepRow::detail() const { return detail_->text(); }

// The layout and actions_ grow in the same order, which is what makes shownActions run left to
// right. The box owns the control; actions_ only points at it.
void SetupView::StepRow::addAction(Action action, QWidget* control) {
  actionBox_->layout()->addWidget(control);
  actions_.emplace_back(action, control);
}

// Null when this row was never given a control for the action.
QWidget* SetupView::StepRow::action(Action action) const {
  for (const auto& [a, control] : actions_)
    if (a == action) return control;
  return nullptr;
}

std::vector<Action> SetupView::StepRow::shownActions() const {
  std::vector<Action> shown;
  // isHidden reads a widget's own flag, so the answer also holds before the dialog is on screen,
  // when isVisible would be false throughout. Hiding the box leaves the flags of its children as
  // they were, hence the separate test.
  if (actionBox_->isHidden()) return shown;
  for (const auto& [action, control] : actions_)
    if (!control->isHidden()) shown.push_back(action);
  return shown;
}

void SetupView::StepRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  // The fill and the outline both take the row's done state: faint green when done, neutral
  // otherwise.
  Paint::fillContinuous(p, box, 8, done_ ? Theme::withOpacity(Theme::ok, 0.06) : Theme::raised);
  Paint::outlineContinuous(p, box, 8, done_ ? Theme::withOpacity(Theme::ok, 0.35) : Theme::stroke);
}

// ---- the sheet ----

SetupView::SetupView(SharedObjects shared, bool extraSteps, int total, QWidget* parent)
    : QDialog(parent), shared_(shared), extraSteps_(extraSteps), total_(total) {
  setWindowTitle(QStringLiteral("Primeros pasos"));
  setFixedWidth(sheetWidth);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Theme::panel);
  pal.setColor(QPalette::WindowText, Theme::text);
  setPalette(pal);
  setAutoFillBackground(true);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(22, 22, 22, 22);
  stack->setSpacing(16);
  // Ties the dialog to its size hint: when a detail wraps onto one more line or a button appears,
  // the sheet changes height by itself.
  stack->setSizeConstraint(QLayout::SetFixedSize);

  auto* header = new QHBoxLayout;
  title_ = Labels::make(QStringLiteral("Primeros pasos"), Theme::systemFont(20, Theme::Weight::bold), Theme::text);
  header->addWidget(title_);
  header->addStretch(1);
  counter_ = Labels::make({}, Theme::mono(), Theme::dim);
  header->addWidget(counter_);
  Baseline::alignLabels(*header, {title_, counter_});
  stack->addLayout(header);

  stack->addWidget(
      Labels::make(QStringLiteral("Comprueba que todo está en orden. Cada paso se actualiza solo cuando se cumple."),
                   Theme::systemFont(12), Theme::dim));

  auto* steps = new QVBoxLayout;
  steps->setSpacing(8);
  for (int i = 0; i < SetupChecklist::stepCount; ++i) {
    auto* row = new StepRow;
    // 720 − 2 · 22 = 676. The fixed width lets wrapped details work out their height; the 22 has
    // to follow the sheet's side margins above.
    row->setFixedWidth(sheetWidth - 2 * 22);
    rows_.push_back(row);
    steps->addWidget(row);
  }
  // Rows count from 0 and steps from 1, so rows_[1] is step 2. The positions must match the order
  // in SetupChecklist::steps. Row 3 gets three controls, of which either the first or the other
  // two are offered.
  rows_[1]->addAction(Action::applyLayout, makeAction(Action::applyLayout));
  rows_[2]->addAction(Action::useAsSystemOutput, makeAction(Action::useAsSystemOutput));
  for (Action a : {Action::activate, Action::openPrivacy, Action::retry}) rows_[3]->addAction(a, makeAction(a));
  rows_[4]->addAction(Action::loginSwitch, makeAction(Action::loginSwitch));
  stack->addLayout(steps);

  auto* footer = new QHBoxLayout;
  footer->addWidget(
      Labels::make(QStringLiteral("Puedes volver aquí desde el botón “Primeros pasos” de la barra superior."),
                   Theme::systemFont(11), Theme::faint));
  footer->addStretch(1);
  close_ = new ProButton(QStringLiteral("Cerrar"), ProButtonStyle{Theme::accent, true});
  close_->setDefault(true);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  footer->addWidget(close_);
  stack->addLayout(footer);

  // A shared object that is absent is skipped. With this as the receiver, Qt drops the connections
  // when the sheet is destroyed.
  auto follow = [this](auto* object, auto signal) {
    if (object) connect(object, signal, this, &SetupView::refresh);
  };
  follow(shared_.speakers, &SpeakerStore::configChanged);
  follow(shared_.devices, &HandoffController::devicesChanged);
  follow(shared_.devices, &HandoffController::defaultOutputChanged);
  if (shared_.audio) followWhileShown(this, shared_.audio, &AudioSystem::statsChanged, [this] { refresh(); });
  follow(shared_.login, &LoginItem::enabledChanged);
  follow(shared_.login, &LoginItem::lastErrorChanged);
  // Fills the rows and the counter, which are blank until now.
  refresh();
}

SetupView::~SetupView() = default;

QWidget* SetupView::makeAction(Action action) {
  // The switch does not go through perform, since it has a wanted state to pass on and not just an
  // action.
  if (action == Action::loginSwitch) {
    auto* toggle = new ToggleSwitch;
    connect(toggle, &ToggleSwitch::clicked, this, [this](bool on) {
      if (shared_.login) shared_.login->set(on);
      refresh();  // the switch follows what the login item became
    });
    return toggle;
  }
  const auto make = [](const QString& text, std::optional<QColor> tint) {
    auto* button = new ProButton(text, ProButtonStyle{tint, false});
    button->setAutoDefault(false);  // Return stays with "Cerrar"
    return button;
  };
  ProButton* button = nullptr;
  // A new action needs a case here that makes its button: the connect below uses the pointer
  // unchecked. The switch's case leaves it null but is not reached, because of the return above.
  switch (action) {
    case Action::applyLayout: button = make(QStringLiteral("Aplicar a macOS"), Theme::accent); break;
    case Action::useAsSystemOutput: button = make(QStringLiteral("Usar como salida del sistema"), Theme::accent); break;
    case Action::activate: button = make(QStringLiteral("Activar"), Theme::accent); break;
    case Action::openPrivacy: button = make(QStringLiteral("Abrir Privacidad"), std::nullopt); break;
    case Action::retry: button = make(QStringLiteral("Reintentar"), Theme::accent); break;
    case Action::loginSwitch: break;
  }
  connect(button, &QPushButton::clicked, this, [this, action] { perform(action); });
  return button;
}

// Absent shared objects leave their fields at the defaults, which read as not done. The
// configuration has to be read before the device, as findDevice looks for the UID it names.
SetupChecklist::Facts SetupView::facts() const {
  SetupChecklist::Facts f;
  if (shared_.speakers) {
    f.config = shared_.speakers->config();
    f.stereoTarget = shared_.speakers->stereoTarget();
  }
  if (shared_.devices) {
    f.device = SetupChecklist::findDevice(f.config, shared_.devices->devices());
    f.defaultOutput = shared_.devices->defaultOutput();
  }
  // The hardware read only when there is a pair to compare with.
  if (f.device && f.stereoTarget) f.devicePair = HAL::stereoPair(f.device->id);
  if (shared_.audio) f.capture = shared_.audio->stats().capture;
  if (shared_.login) {
    f.loginEnabled = shared_.login->enabled();
    f.loginError = shared_.login->lastError();
  }
  return f;
}

void SetupView::refresh() {
  const SetupChecklist::Facts f = facts();
  const std::vector<SetupChecklist::Step> steps = SetupChecklist::steps(f, extraSteps_);
  // Every step needs a row: the constructor makes stepCount of them, and steps must not return
  // more.
  for (std::size_t i = 0; i < steps.size(); ++i) rows_[i]->setStep(steps[i]);
  const int done = SetupChecklist::doneCount(f);
  counter_->setText(SetupChecklist::counterText(done, total_));
  Labels::setColor(*counter_, done == total_ ? Theme::ok : Theme::dim);
  // Sets the switch to the login item's real state, which also turns it back after a change that
  // did not take. The blocker keeps this from being announced as a change of the switch.
  if (auto* toggle = qobject_cast<ToggleSwitch*>(rows_[4]->action(Action::loginSwitch))) {
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(f.loginEnabled);
  }
}

void SetupView::perform(Action action) {
  // Read afresh, since the device or the configuration may have gone since the buttons were drawn.
  // The cases that need one return early without it, having changed nothing.
  const SetupChecklist::Facts f = facts();
  switch (action) {
    case Action::applyLayout:
      if (!f.device || !shared_.speakers) return;
      shared_.speakers->applyToSystem(*f.device);
      // The step compares the labels in the device list, so the list is read again for it to see
      // what was just written.
      if (shared_.devices) shared_.devices->refreshDevices();
      break;
    case Action::useAsSystemOutput: {
      if (!f.device || !shared_.audio) return;
      // A refused change shows itself: the step stays not done after the refresh.
      shared_.audio->makeSystemOutput(*f.device);
      if (shared_.devices) shared_.devices->refreshDevices();
      break;
    }
    case Action::activate: {
      if (!f.config || !shared_.speakers) return;
      // A copy with one field changed, so the speakers and their settings are passed back as they
      // were.
      SpeakerConfig config = *f.config;
      config.processSystemAudio = true;
      shared_.speakers->setConfig(std::move(config));  // saves
      break;
    }
    case Action::openPrivacy: openPrivacy(); break;
    case Action::retry:
      if (shared_.audio) shared_.audio->restart();
      break;
    case Action::loginSwitch: break;
  }
  // Redraws at once, without relying on a signal from the object that was changed.
  refresh();
}

void SetupView::openPrivacy() {
  const QUrl capture(privacyAudioCaptureAddress);
  // The general address is tried only when the precise one is not valid or is refused. The result
  // of the second is dropped, as nothing further is left to try.
  if (capture.isValid() && platform::Workspace::openURL(capture)) return;
  const QUrl privacy(privacyAddress);
  if (privacy.isValid()) (void)platform::Workspace::openURL(privacy);
}

void SetupView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The login item and the devices can change outside the app while the sheet is hidden, so both
  // are read again each time it appears. The last refresh also covers the stereo pair, which facts
  // reads from the hardware.
  if (shared_.login) shared_.login->refresh();
  if (shared_.devices) shared_.devices->refreshDevices();
  refresh();
}

}  // namespace ambio
