/*
 * Lays out the top bar and shortens its texts step by step, by levels, so that the row fits the
 * window. Model signals run followConfig, followStats and followListening, which update widgets in
 * place and call fitLevel when something that counts for the width has changed. fitLevel measures
 * the row at every level with idealWidth, lets HeaderDecisions choose one and hands it to
 * applyLevel only if it differs from the current one. Clicks go the other way, to the audio system
 * or the store, or out as signals, and the display follows from the model's own change signals.
 */
#include "shell/console/HeaderBar.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <cmath>

#include "audio/AudioSystem.h"
#include "audio/Snapshot.h"
#include "audio/devices/HandoffController.h"
#include "audio/store/SpeakerStore.h"
#include "shell/console/HeaderDecisions.h"
#include "shell/console/MenuButton.h"
#include "shell/console/MenuLabel.h"
#include "shell/kit/Brand.h"
#include "shell/kit/Icons.h"
#include "shell/kit/Labels.h"
#include "shell/kit/PanelStyle.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/StatusPill.h"
#include "shell/kit/SymbolButton.h"
#include "shell/kit/Theme.h"
#include "shell/kit/WhileShown.h"

namespace ambio {

namespace D = HeaderDecisions;

namespace {

class Divider : public QWidget {
 public:
  Divider() { setFixedSize(1, static_cast<int>(HeaderBar::dividerHeight)); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::stroke); }
};

// A plain button whose face is a status pill.
class PillButton : public QAbstractButton {
 public:
  explicit PillButton(StatusPill* pill) : pill_(pill) {
    // The pill becomes a child that does the drawing, which is why this class's paintEvent is
    // empty. Being transparent to the mouse, it lets clicks through to the button beneath.
    pill_->setParent(this);
    pill_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return pill_->sizeHint(); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override {
    // There is no layout inside the button, so a pill that changes size posts its request here;
    // passing it on makes the header's row measure the button again.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QAbstractButton::event(event);
  }
  void resizeEvent(QResizeEvent*) override { pill_->setGeometry(rect()); }
  void paintEvent(QPaintEvent*) override {}

 private:
  StatusPill* pill_;
};

// A ProButton's ideal width for a text, as ProButton::sizeHint measures it.
double proButtonWidth(const ProButton& button, const QString& text) {
  // Measured from a given text and not from the button's current one, because idealWidth asks
  // about levels that are not on display. The symbol's gap counts only beside a text, as with an
  // icon-only button there is nothing to separate.
  const QFontMetricsF fm(button.font());
  double w = fm.horizontalAdvance(text);
  if (!button.symbol().isEmpty()) {
    w += Icons::boxForFont(button.font().pixelSize()) + (text.isEmpty() ? 0 : ProButton::symbolSpacing);
  }
  return std::ceil(w + 2 * ProButtonStyle::padX);
}

// A status pill's ideal width for a text, as StatusPill::sizeHint measures it.
double pillWidth(const StatusPill& pill, const QString& text) {
  const QFontMetricsF fm(pill.font());
  return std::ceil(StatusPill::dotSide + StatusPill::spacing + fm.horizontalAdvance(text) +
                   2 * StatusPill::padX);
}

double menuWidth(const QString& title, const QString& value, double maxWidth) {
  // Takes the maximum width as an argument, so a level can be measured without touching the label
  // on screen.
  return std::ceil(MenuLabel::idealSize(title, value, maxWidth).width());
}

const QString interfaceTitle = QStringLiteral("INTERFAZ");
const QString layoutTitle = QStringLiteral("FORMATO");
const QString calibrateText = QStringLiteral("Calibrar sala");
const QString setupText = QStringLiteral("Primeros pasos");

}  // namespace

const QString HeaderBar::calibrateToolTip = QStringLiteral(
    "Calibrar sala: medir con un micrófono y ajustar EQ, nivel y retardo de cada altavoz");
const QString HeaderBar::setupToolTip =
    QStringLiteral("Primeros pasos: comprobar que todo está configurado");
const QString HeaderBar::bypassToolTip = QStringLiteral(
    "Estás escuchando sin calibración. Clic (o ⇧⌘B) para volver a la calibración.");
const QString HeaderBar::muteToolTip = QStringLiteral("Silenciar todo (⇧⌘M)");

MenuLabel* HeaderBar::menuLabel(const QString& title, const QString& value, double maxWidth) {
  return new MenuLabel(title, value, maxWidth);
}

HeaderBar::HeaderBar(SharedObjects shared, QWidget* parent) : QWidget(parent), shared_(shared) {
  // The window decides the width; the level follows it, never the other way round.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  row_ = new QHBoxLayout(this);
  row_->setSizeConstraint(QLayout::SetNoConstraint);
  row_->setContentsMargins(padX, padY, padX, padY);
  row_->setSpacing(14);

  logo_ = new BrandLogo(logoHeight);
  row_->addWidget(logo_);
  row_->addWidget(new Divider);

  deviceMenu_ = new MenuButton(menuLabel(interfaceTitle, QString(), D::deviceNameWidth(0)));
  deviceEntries_ = new QMenu(deviceMenu_);
  // Filled at each opening, so the list is as fresh as the device controller's. The layout menu
  // below is filled once, since its cases do not change.
  connect(deviceEntries_, &QMenu::aboutToShow, this, [this] { fillDeviceMenu(); });
  deviceMenu_->setMenu(deviceEntries_);
  row_->addWidget(deviceMenu_);

  // A hidden placeholder that keeps the place between the two menus until setCalibrationsMenu
  // swaps in the real widget.
  calibrationsSlot_ = new QWidget;
  calibrationsSlot_->hide();
  row_->addWidget(calibrationsSlot_);

  layoutMenu_ = new MenuButton(menuLabel(layoutTitle, QString(), menuValueWidth));
  layoutEntries_ = new QMenu(layoutMenu_);
  for (SpeakerLayout layout : SpeakerLayout::allCases()) {
    layoutEntries_->addAction(layout.rawValue(), this, [this, layout] { chooseLayout(layout); });
  }
  layoutMenu_->setMenu(layoutEntries_);
  row_->addWidget(layoutMenu_);

  auto* spacer = new QWidget;
  spacer->setMinimumWidth(spacerMin);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row_->addWidget(spacer, 1);

  calibrate_ = new ProButton(calibrateText, ProButtonStyle{Theme::accent, false});
  calibrate_->setSymbol(QStringLiteral("waveform.and.mic"));
  calibrate_->setToolTip(calibrateToolTip);
  calibrate_->setAutoDefault(false);
  connect(calibrate_, &QAbstractButton::clicked, this, [this] { emit showCalibrationRequested(); });
  row_->addWidget(calibrate_);

  setup_ = new ProButton(setupText, ProButtonStyle{});
  setup_->setSymbol(QStringLiteral("checklist"));
  setup_->setToolTip(setupToolTip);
  setup_->setAutoDefault(false);
  connect(setup_, &QAbstractButton::clicked, this, [this] { emit showSetupRequested(); });
  row_->addWidget(setup_);

  bypassPill_ = new StatusPill(D::bypassText(0), Theme::warn);
  auto* bypassButton = new PillButton(bypassPill_);
  bypassButton->setToolTip(bypassToolTip);
  // Only ever ends the bypass: followListening shows the button just while the bypass is on.
  connect(bypassButton, &QAbstractButton::clicked, this, [this] {
    if (shared_.audio) shared_.audio->setBypass(false);
  });
  bypassButton_ = bypassButton;
  bypassButton_->hide();
  row_->addWidget(bypassButton_);

  outputPill_ = new StatusPill(QStringLiteral("Salida detenida"), Theme::danger);
  row_->addWidget(outputPill_);
  capturePill_ = new StatusPill(QStringLiteral("Sin calibrar"), Theme::faint);
  row_->addWidget(capturePill_);
  row_->addWidget(new Divider);

  mute_ = new SymbolButton(QStringLiteral("speaker.wave.2.fill"), 13, muteWidth);
  mute_->setFixedSize(muteWidth, muteHeight);
  mute_->setToolTip(muteToolTip);
  // Does not touch the icon; mutedChanged leads to followListening, which redraws it, so a mute
  // from elsewhere looks the same.
  connect(mute_, &QAbstractButton::clicked, this, [this] {
    if (shared_.audio) shared_.audio->setMuted(!shared_.audio->muted());
  });
  row_->addWidget(mute_);

  volume_ = Labels::make(QString(), Theme::mono(), Theme::text);
  volume_->setFixedWidth(volumeWidth);
  volume_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row_->addWidget(volume_);

  if (auto* store = shared_.speakers) {
    connect(store, &SpeakerStore::configChanged, this, [this] { followConfig(); });
  }
  if (auto* devices = shared_.devices) {
    connect(devices, &HandoffController::devicesChanged, this, [this] { followConfig(); });
  }
  if (auto* audio = shared_.audio) {
    followWhileShown(this, audio, &AudioSystem::statsChanged, [this] { followStats(); });
    // The braced list needs all four signals to share one signature.
    for (auto signal : {&AudioSystem::bypassChanged, &AudioSystem::bypassMatchedChanged,
                        &AudioSystem::mutedChanged, &AudioSystem::volumeDbChanged}) {
      connect(audio, signal, this, [this] { followListening(); });
    }
  }
  followConfig();
  followListening();
  // Starts from level 0; resizeEvent fits the level again once the window gives the bar its width.
  applyLevel(0);
}

void HeaderBar::setCalibrationsMenu(QWidget* menu) {
  // A null menu is ignored, so a menu once set can be replaced but not removed.
  if (!menu || calibrations_ == menu) return;
  // Swapping in place keeps the menu's position in the row. The placeholder, once replaced, stays
  // behind as a hidden child, while an earlier menu is deleted below: the header owns what it is
  // given.
  QWidget* old = calibrations_ ? calibrations_.data() : calibrationsSlot_;
  delete row_->replaceWidget(old, menu);  // the old item; its widget stays
  if (calibrations_) delete calibrations_;
  calibrations_ = menu;
  if (menu) menu->show();
  fitLevel();
}

void HeaderBar::followConfig() {
  const std::optional<SpeakerConfig> none;
  const auto& config = shared_.speakers ? shared_.speakers->config() : none;
  const std::vector<AudioDevice> noDevices;
  auto device = D::currentDevice(config, shared_.devices ? shared_.devices->devices() : noDevices);
  // Compared before the move below overwrites the old device; the signal waits until the end, so
  // listeners find the header already updated.
  const bool deviceChanged = device != currentDevice_;
  currentDevice_ = std::move(device);

  deviceMenu_->face()->setValue(D::deviceValue(Snapshot::deviceLabel(), currentDevice_));
  layoutMenu_->face()->setValue(D::layoutValue(config));
  layoutMenu_->setEnabled(config.has_value());
  calibrate_->setEnabled(config.has_value());
  followStats();
  // followStats may have fitted the row already, and then fitted_ matches and the measuring is not
  // repeated.
  if (fitInputs() != fitted_) fitLevel();
  if (deviceChanged) emit currentDeviceChanged();
}

// Gathers the values that can change the row's width without passing through a direct fitLevel
// call. None depends on the current level, so applying a level does not make them differ. Bypass
// and the running state are left out because followListening and followStats call fitLevel
// themselves when those show or hide a widget.
HeaderBar::FitInputs HeaderBar::fitInputs() const {
  const std::optional<SpeakerConfig> none;
  const auto& config = shared_.speakers ? shared_.speakers->config() : none;
  const OutputEngine::Stats noStats;
  const auto& stats = shared_.audio ? shared_.audio->stats() : noStats;
  return {deviceMenu_->face()->value(), layoutMenu_->face()->value(), D::capture(config, stats.capture),
          calibrationsWidth()};
}

int HeaderBar::calibrationsWidth() const {
  // Zero means no widget in the row, and idealWidth then counts neither a width nor a gap for it.
  if (!calibrations_ || calibrations_->isHidden()) return 0;
  // A minimum size wins over a smaller hint: a hint of 90 with a minimum of 120 counts as 120.
  return calibrations_->sizeHint().expandedTo(calibrations_->minimumSize()).width();
}

void HeaderBar::followStats() {
  const std::optional<SpeakerConfig> none;
  const auto& config = shared_.speakers ? shared_.speakers->config() : none;
  const OutputEngine::Stats noStats;
  const auto& stats = shared_.audio ? shared_.audio->stats() : noStats;
  // The constructor gets here before its applyLevel(0), so a level still below zero is read as 0.
  const int l = std::max(level_, 0);
  const D::CaptureLook capture = D::capture(config, stats.capture);
  const QString captureText = D::captureText(l, capture);
  const bool resized = captureText != capturePill_->text();
  capturePill_->setStatus(captureText, capture.color);
  // The pill's text may be shortened by the level; the tooltip keeps the full one.
  if (capturePill_->toolTip() != capture.text) capturePill_->setToolTip(capture.text);

  const auto output = D::outputPill(l, stats.running);
  const bool shown = !outputPill_->isHidden();
  if (output) outputPill_->setStatus(output->text, output->color);
  if (output.has_value() != shown) outputPill_->setVisible(output.has_value());
  // Can call back into applyLevel and from there into this function. That ends, because fitLevel
  // measures the same widths again and finds the level already set.
  if (resized || output.has_value() != shown) fitLevel();
}

void HeaderBar::followListening() {
  if (!shared_.audio) return;
  const AudioSystem& audio = *shared_.audio;
  const bool muted = audio.muted();
  mute_->setSymbol(muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"),
                   muted ? Theme::danger : Theme::text);
  Labels::setText(*volume_, D::volumeText(audio.volumeDb()));
  Labels::setColor(*volume_, D::volumeColor(muted, audio.bypass(), audio.bypassMatched()));
  const QString tip = D::volumeToolTip(audio.bypass(), audio.bypassMatched());
  if (volume_->toolTip() != tip) volume_->setToolTip(tip);
  // Equal values mean that the button's state disagrees with the bypass. Only then does the row
  // gain or lose a widget and need fitting.
  if (bypassButton_->isHidden() == audio.bypass()) {
    bypassButton_->setVisible(audio.bypass());
    fitLevel();
  }
}

// Must not read level_ or the texts now shown on the pills and buttons. If the result depended on
// the current level, fitLevel could swing between two levels without end.
double HeaderBar::idealWidth(int level) const {
  const bool texts = D::buttonTexts(level);
  const std::optional<SpeakerConfig> none;
  const auto& config = shared_.speakers ? shared_.speakers->config() : none;
  const OutputEngine::Stats noStats;
  const auto& stats = shared_.audio ? shared_.audio->stats() : noStats;
  const bool bypass = shared_.audio && shared_.audio->bypass();

  std::vector<double> widths = {
      static_cast<double>(logo_->sizeHint().width()),
      1,
      menuWidth(interfaceTitle, deviceMenu_->face()->value(), D::deviceNameWidth(level)),
      menuWidth(layoutTitle, layoutMenu_->face()->value(), menuValueWidth),
      spacerMin,
      proButtonWidth(*calibrate_, texts ? calibrateText : QString()),
      proButtonWidth(*setup_, texts ? setupText : QString()),
      pillWidth(*capturePill_, D::captureText(level, D::capture(config, stats.capture))),
      1,
      muteWidth,
      volumeWidth,
  };
  // Widgets that are not always shown are added only when present, since a hidden one takes no
  // spacing in the row either.
  if (const int calibrations = calibrationsWidth()) widths.push_back(calibrations);
  if (bypass) widths.push_back(pillWidth(*bypassPill_, D::bypassText(level)));
  if (auto output = D::outputPill(level, stats.running)) {
    widths.push_back(pillWidth(*outputPill_, output->text));
  }
  // There is one gap fewer than there are widgets: the 11 fixed entries have 10 gaps, so a spacing
  // of 14 adds 140. With the calibrations menu and both optional pills there are 14 entries and 13
  // gaps.
  double total = D::spacing(level) * static_cast<double>(widths.size() - 1);
  for (double w : widths) total += w;
  return total;
}

void HeaderBar::fitLevel() {
  // Recorded before applyLevel changes any widget, so the layout requests that follow find nothing
  // new and do not start another fit.
  fitted_ = fitInputs();
  // The side padding is taken off here because idealWidth leaves it out.
  const double offered = width() - 2 * padX;
  std::array<double, D::levelCount> ideal{};
  for (int l = 0; l < D::levelCount; ++l) ideal[static_cast<std::size_t>(l)] = idealWidth(l);
  const int l = D::level(offered, ideal);
  if (l != level_) applyLevel(l);
}

void HeaderBar::applyLevel(int level) {
  // Set before anything else: followStats at the end reads it for the pills' texts, and a nested
  // fitLevel compares against it.
  level_ = level;
  row_->setSpacing(static_cast<int>(D::spacing(level)));
  deviceMenu_->face()->setMaxWidth(D::deviceNameWidth(level));
  const bool texts = D::buttonTexts(level);
  calibrate_->setText(texts ? calibrateText : QString());
  setup_->setText(texts ? setupText : QString());
  calibrate_->updateGeometry();
  setup_->updateGeometry();
  bypassPill_->setStatus(D::bypassText(level), Theme::warn);
  // The pill's new size reaches its button only while the button is visible: before the window
  // first shows, the row would keep the width of the text the pill had when it was measured.
  bypassButton_->updateGeometry();
  followStats();
}

bool HeaderBar::event(QEvent* event) {
  // A child whose ideal size changed (the calibrations menu after a rename, a menu value) asks
  // for a new layout: the level is chosen again first when a width it fits by changed.
  if (event->type() == QEvent::LayoutRequest && fitInputs() != fitted_) fitLevel();
  return QWidget::event(event);
}

void HeaderBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitLevel();
}

void HeaderBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  PanelStyle::paint(p, QRectF(rect()));
}

void HeaderBar::fillDeviceMenu() {
  deviceEntries_->clear();
  if (!shared_.devices) return;
  const std::optional<SpeakerConfig> none;
  const auto& config = shared_.speakers ? shared_.speakers->config() : none;
  for (const D::DeviceEntry& entry : D::deviceEntries(shared_.devices->outputDevices(), config)) {
    QAction* action = deviceEntries_->addAction(entry.text);
    // The icon is the only sign of the current interface, so its visibility is set explicitly;
    // platforms such as macOS may hide menu icons by default.
    if (entry.checked) action->setIcon(Icons::icon(QStringLiteral("checkmark"), Theme::text));
    action->setIconVisibleInMenu(entry.checked);
    // The entry lives only as long as the loop while the click comes later, so the handler keeps
    // its own copy.
    const AudioDevice device = entry.device;
    connect(action, &QAction::triggered, this, [this, device] { chooseDevice(device); });
  }
}

void HeaderBar::chooseDevice(const AudioDevice& device) {
  if (shared_.audio) shared_.audio->useInterface(device, true);
}

void HeaderBar::chooseLayout(SpeakerLayout layout) {
  if (!shared_.speakers) return;
  // Uses the device that followConfig last found. Without a result nothing is stored, and the menu
  // goes on showing the old layout.
  auto next = D::changeLayout(shared_.speakers->config(), currentDevice_, layout);
  if (next) shared_.speakers->setConfig(std::move(next));
}

}  // namespace ambio
