/*
 * Shows the state of the current interface in one row and turns clicks into calls on the store,
 * the device controller and the audio system. follow() redraws what the configuration and the
 * device list decide and ends in followStats(), which also runs on the statistics' ticks;
 * followSettings() runs apart from both, on changes of the defaults' health. Which text or control
 * to show is decided in FooterDecisions, and the code here only applies it. Each shared object may
 * be null, so every path either falls back to an empty value or returns.
 */
#include "shell/console/FooterBar.h"

#include <QFontMetricsF>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "audio/AudioSystem.h"
#include "audio/devices/HandoffController.h"
#include "audio/store/SpeakerStore.h"
#include "platform/hardware/HardwareBackend.h"
#include "shell/console/FooterDecisions.h"
#include "shell/console/HeaderDecisions.h"
#include "shell/kit/ElidedLabel.h"
#include "shell/kit/Labels.h"
#include "shell/kit/PanelStyle.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/SectionLabel.h"
#include "shell/kit/SymbolView.h"
#include "shell/kit/Theme.h"
#include "shell/kit/ToggleSwitch.h"
#include "shell/kit/WhileShown.h"

namespace ambio {

namespace F = FooterDecisions;

namespace {

// Compares with isHidden() and not isVisible(): the latter is also false while a parent is hidden,
// so before the window shows it would report a difference that is not there.
template <class W>
void setShown(W* widget, bool visible) {
  if (widget->isHidden() == visible) widget->setVisible(visible);
}

void setToolTipIfChanged(QWidget* widget, const QString& tip) {
  if (widget->toolTip() != tip) widget->setToolTip(tip);
}

}  // namespace

const QString FooterBar::switchText = QStringLiteral("Calibrar todo el audio del Mac");

FooterBar::FooterBar(SharedObjects shared, QWidget* parent) : QWidget(parent), shared_(shared) {
  // Ignored keeps the row's own width out of the parent's layout, so long texts do not force the
  // window wider.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* stack = new QVBoxLayout(this);
  stack->setSizeConstraint(QLayout::SetNoConstraint);
  stack->setContentsMargins(padX, padY, padX, padY);
  stack->setSpacing(6);
  stack->addWidget(new SectionLabel(QStringLiteral("Sistema"), Theme::dim));

  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* toggle = new QHBoxLayout;
  toggle->setSpacing(6);
  switch_ = new ToggleSwitch(ToggleSwitch::Size::mini);
  // clicked comes from the user, not from setChecked(), so follow() can set the switch without
  // writing the configuration back.
  connect(switch_, &QAbstractButton::clicked, this, [this](bool on) { setProcessSystemAudio(on); });
  toggle->addWidget(switch_);
  toggle->addWidget(Labels::make(switchText, Theme::systemFont(11), Theme::text));
  row->addLayout(toggle);

  retry_ = new ProButton(QStringLiteral("Reintentar"), ProButtonStyle{Theme::warn, false});
  retry_->setAutoDefault(false);
  connect(retry_, &QAbstractButton::clicked, this, [this] {
    if (shared_.audio) shared_.audio->restart();
  });
  row->addWidget(retry_);

  apply_ = new ProButton(QStringLiteral("Aplicar a macOS"), ProButtonStyle{});
  apply_->setAutoDefault(false);
  connect(apply_, &QAbstractButton::clicked, this, [this] { applyLayout(); });
  row->addWidget(apply_);

  mark_ = new QWidget;
  auto* markRow = new QHBoxLayout(mark_);
  markRow->setContentsMargins(0, 0, 0, 0);
  markRow->setSpacing(4);
  markRow->addWidget(new SymbolView(QStringLiteral("checkmark"), 11, Theme::ok));
  markRow->addWidget(Labels::make(QStringLiteral("Salida del sistema"), Theme::systemFont(11), Theme::ok));
  row->addWidget(mark_);

  useOutput_ = new ProButton(QStringLiteral("Usar como salida del sistema"), ProButtonStyle{Theme::warn, false});
  useOutput_->setAutoDefault(false);
  connect(useOutput_, &QAbstractButton::clicked, this, [this] { useAsSystemOutput(); });
  row->addWidget(useOutput_);
  // One line cut with "…" to whatever width the row leaves it, so that a long sentence never
  // pushes the controls aside; the full sentence is its tooltip.
  settings_ = new ElidedLabel;
  Labels::style(*settings_, Theme::systemFont(10), Theme::warn);
  settings_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  settings_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(settings_, 1);  // also the room between the controls and the hardware's name
  row->addSpacing(12);
  // Read once here; no follow function updates it later.
  backend_ = Labels::make(F::backendText(platform::hw::HardwareBackend::current()->displayName()),
                          Theme::systemFont(10), Theme::dim);
  row->addWidget(backend_);
  stack->addLayout(row);

  error_ = Labels::make(QString(), Theme::systemFont(10), Theme::warn);
  // The error line is a child outside the layout, so it takes no room in the row; placeError()
  // gives it its geometry.
  error_->setParent(this);
  error_->setContentsMargins(16, 8, 16, 0);
  error_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  // errorText_ starts empty, so followStats() sees no change on an error-free start and would not
  // hide the label itself.
  error_->hide();

  if (auto* store = shared_.speakers) {
    connect(store, &SpeakerStore::configChanged, this, [this] { follow(); });
    connect(store, &SpeakerStore::applyMessageChanged, this, [this] { follow(); });
  }
  if (auto* devices = shared_.devices) {
    connect(devices, &HandoffController::devicesChanged, this, [this] { follow(); });
    connect(devices, &HandoffController::defaultOutputChanged, this, [this] { follow(); });
  }
  if (auto* audio = shared_.audio) {
    followWhileShown(this, audio, &AudioSystem::statsChanged, [this] { followStats(); });
  }
  if (auto* store = shared_.speakers) {
    connect(store->defaults().healthPublished().notifier(), &platform::PublishedNotifier::changed, this,
            [this] { followSettings(); });
  }
  follow();
  followSettings();
}

void FooterBar::follow() {
  // Stands in when there is no store. It is a named local because the reference below may bind to
  // it and must not outlive it.
  const std::optional<SpeakerConfig> none;
  const auto& config = shared_.speakers ? shared_.speakers->config() : none;
  const std::vector<AudioDevice> noDevices;
  const auto device =
      HeaderDecisions::currentDevice(config, shared_.devices ? shared_.devices->devices() : noDevices);

  {
    // Showing the model's value is not a user's change, so the switch's signals stay silent; the
    // block ends with these braces.
    const QSignalBlocker block(switch_);
    const bool on = config && config->processSystemAudio;
    if (switch_->isChecked() != on) switch_->setChecked(on);
  }
  if (switch_->isEnabled() != config.has_value()) switch_->setEnabled(config.has_value());

  setShown(apply_, device.has_value());
  const std::optional<QString> noMessage;
  setToolTipIfChanged(apply_, F::applyToolTip(shared_.speakers ? shared_.speakers->applyMessage() : noMessage));

  const auto control = F::outputControl(device, shared_.devices ? shared_.devices->defaultOutput() : 0);
  setShown(mark_, control == F::OutputControl::mark);
  setShown(useOutput_, control == F::OutputControl::button);

  // The retry button and the error line also depend on processSystemAudio, so a configuration
  // change must not wait for the next tick.
  followStats();
}

void FooterBar::followStats() {
  const std::optional<SpeakerConfig> none;
  const auto& config = shared_.speakers ? shared_.speakers->config() : none;
  const OutputEngine::Stats noStats;
  const auto& stats = shared_.audio ? shared_.audio->stats() : noStats;

  const bool retry = F::showsRetry(stats, config);
  setShown(retry_, retry);
  if (retry) setToolTipIfChanged(retry_, F::retryToolTip(stats));

  const QString error = F::errorText(stats, config).value_or(QString());
  // Ticks are frequent and the error seldom changes, so measuring and placing happen only for a
  // new sentence.
  if (error != errorText_) {
    errorText_ = error;
    error_->setToolTip(error);
    setShown(error_, !error.isEmpty());
    placeError();
  }
}

// The settings' own trouble first; else a stored configuration that could not be read, said for
// the whole run since the window opened on no configuration because of it.
void FooterBar::followSettings() {
  // The unreadable copy has no signal connected here: it is read at construction and again
  // whenever the health changes.
  const auto* store = shared_.speakers;
  const QString line =
      store ? F::settingsText(store->defaults().health())
                  .value_or(F::unreadableConfigText(store->unreadableConfigCopy(), store->defaults().filePath())
                                .value_or(QString()))
            : QString();
  if (line == settingsText_) return;
  settingsText_ = line;
  settings_->setText(line);
  settings_->setToolTip(line);
}

void FooterBar::placeError() {
  if (errorText_.isEmpty()) return;
  const QMargins m = error_->contentsMargins();
  // Text and margins together stay within 520: with side margins of 16 the text gets 520 - 32 =
  // 488, or 368 in a bar 400 wide. The cut always starts from the full errorText_, so widening the
  // bar brings words back.
  const double maxText = F::errorMaxWidth - m.left() - m.right();
  const QFontMetricsF fm(error_->font());
  const QString shown = fm.elidedText(errorText_, Qt::ElideRight, std::min<double>(maxText, width() - m.left() - m.right()));
  if (error_->text() != shown) error_->setText(shown);
  // A cut text 200.4 wide gives 201 + 32 + 1 = 234, and the label then starts at width() - 234.
  // The extra pixel keeps rounding from clipping the last letter.
  const int w = std::min(static_cast<int>(F::errorMaxWidth),
                         static_cast<int>(std::ceil(fm.horizontalAdvance(shown))) + m.left() + m.right() + 1);
  const int h = static_cast<int>(std::ceil(fm.height())) + m.top();
  error_->setGeometry(width() - w, 0, w, h);
  // It overlaps the row's widgets, so it has to be on top of them.
  error_->raise();
}

void FooterBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeError();
}

void FooterBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  PanelStyle::paint(p, QRectF(rect()));
}

void FooterBar::setProcessSystemAudio(bool on) {
  if (!shared_.speakers || !shared_.speakers->config()) return;
  SpeakerConfig config = *shared_.speakers->config();
  config.processSystemAudio = on;
  shared_.speakers->setConfig(std::move(config));  // saves
  // Reads the store again, so the switch ends on the stored value whatever the click left it
  // showing.
  follow();
}

void FooterBar::applyLayout() {
  if (!shared_.speakers || !shared_.devices) return;
  // Looked up again at the click, since the device list may have changed after the controls were
  // last drawn; without a match nothing is written.
  const auto device = HeaderDecisions::currentDevice(shared_.speakers->config(), shared_.devices->devices());
  if (!device) return;
  shared_.speakers->applyToSystem(*device);
  // Comes after the write, so that the refresh can pick up its result.
  shared_.devices->refreshDevices();
}

void FooterBar::useAsSystemOutput() {
  if (!shared_.speakers || !shared_.devices || !shared_.audio) return;
  const auto device = HeaderDecisions::currentDevice(shared_.speakers->config(), shared_.devices->devices());
  if (!device) return;
  // Same order as in applyLayout(): change first, then refresh, since the mark and the button
  // depend on the default output.
  shared_.audio->makeSystemOutput(*device);
  shared_.devices->refreshDevices();
}

}  // namespace ambio
