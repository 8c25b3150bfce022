/*
 * Shows the measuring settings as a column of labelled rows and passes the user's choices to the
 * engine, which holds the values. build makes the widgets, observe connects both directions, and
 * the show methods copy the engine's state into the widgets, first in the constructor and again on
 * its signals. Combos, switch and slider are set under a signal blocker, so that a refresh is not
 * taken for a user's choice and written back. The device list comes from outside through
 * setDevices, and its order ties the microphone menu's entries to devices.
 */
#include "wizard/steps/SettingsForm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "audio/devices/HAL.h"
#include "calibration/RoomCalibrator.h"
#include "shell/kit/ElidedComboBox.h"
#include "shell/kit/Labels.h"
#include "shell/kit/LevelMeter.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/SymbolView.h"
#include "shell/kit/Theme.h"
#include "shell/kit/ToggleSwitch.h"
#include "wizard/CalFileDialog.h"
#include "wizard/SegmentedPicker.h"
#include "shell/kit/Spinner.h"
#include "wizard/steps/SetupText.h"
#include "wizard/widgets/Texts.h"

namespace ambio {

namespace {

// A caption wraps in the width its row leaves it.
QLabel* caption(const QString& s) {
  auto* l = Labels::make(s, Theme::systemFont(11), Theme::dim);
  // row() reads this flag on a row's last widget and then gives that widget the spare width.
  l->setWordWrap(true);
  return l;
}

QComboBox* menuPicker(int width) {
  auto* combo = new ElidedComboBox;
  combo->setFixedWidth(width);
  combo->setFocusPolicy(Qt::StrongFocus);
  return combo;
}

// Keeps the options' order, so a picker's index is also the index into the option list; the
// handlers in observe rely on that to find the value. The value's type does not matter, only that
// an option has a label.
QStringList labels(const auto& options) {
  QStringList list;
  for (const auto& o : options) list << o.label;
  return list;
}

// Sets a combo's selection without reporting it; -1 shows nothing selected.
void select(QComboBox* combo, int index) {
  if (combo->currentIndex() == index) return;
  const QSignalBlocker block(combo);
  combo->setCurrentIndex(index);
}

// Asked before a menu's items are replaced, so that the list does not change under the user's
// pointer.
bool popupOpen(const QComboBox* combo) { return combo->view() && combo->view()->isVisible(); }

QWidget* indented(QWidget* content) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(SettingsForm::indent, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(content, 1);
  return box;
}

}  // namespace

SettingsForm::SettingsForm(RoomCalibrator& cal, QWidget* parent) : QWidget(parent), cal_(cal) {
  // build comes first because the other calls use its widgets without a null check. No devices are
  // known yet, so the menu offers just "Elegir…", and a stored microphone shows as no selection
  // until setDevices brings it.
  build();
  observe();
  showMicrophones();
  showSettings();
  showMicLevel();
  showMicCalibration();
  showActivity();
}

// Lays out one labelled line. A wrapping label at the end gets the spare width, like the caption
// after the bands picker; otherwise a final stretch packs the contents to the left, as with the
// meter and its readout. An empty list leaves the label and the stretch.
QWidget* SettingsForm::row(const QString& label, std::initializer_list<QWidget*> content) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* name = Labels::make(label, Theme::systemFont(12, Theme::Weight::semibold), Theme::dim);
  name->setFixedWidth(labelWidth);
  name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(name);
  QWidget* last = content.size() ? *(content.end() - 1) : nullptr;
  const auto* lastLabel = qobject_cast<QLabel*>(last);
  const bool wraps = lastLabel && lastLabel->wordWrap();
  for (QWidget* w : content) row->addWidget(w, w == last && wraps ? 1 : 0, Qt::AlignVCenter);
  if (!wraps) row->addStretch(1);
  return box;
}

void SettingsForm::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);

  micPicker_ = menuPicker(230);
  channelPicker_ = menuPicker(150);
  column->addWidget(row(QStringLiteral("Micrófono"), {micPicker_, channelPicker_}));

  meter_ = new HMeter(-120);
  meter_->setFixedSize(230, 8);
  micReadout_ = Labels::make(QString(), Theme::mono(), Theme::dim);
  column->addWidget(row(QStringLiteral("Señal"), {meter_, micReadout_}));

  // This box and calNone_ share the row; showMicCalibration shows one and hides the other.
  calLoaded_ = new QWidget;
  auto* loaded = new QHBoxLayout(calLoaded_);
  loaded->setContentsMargins(0, 0, 0, 0);
  loaded->setSpacing(10);
  auto* nameBox = new QWidget;
  auto* nameRow = new QHBoxLayout(nameBox);
  nameRow->setContentsMargins(0, 0, 0, 0);
  nameRow->setSpacing(4);
  nameRow->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 12, Theme::ok));
  ElidedLabel* name = Texts::elided(QString(), Theme::systemFont(12), Theme::ok);
  name->setMaximumWidth(220);
  nameRow->addWidget(name, 1);
  loaded->addWidget(nameBox, 1);
  calCount_ = caption(QString());
  loaded->addWidget(calCount_);
  removeButton_ = new ProButton(QStringLiteral("Quitar"));
  loaded->addWidget(removeButton_);
  calNone_ = Labels::make(QStringLiteral("Ninguna (opcional)"), Theme::systemFont(12), Theme::dim);
  loadButton_ = new ProButton(QStringLiteral("Cargar archivo…"));
  column->addWidget(row(QStringLiteral("Calibración del micro"), {calLoaded_, calNone_, loadButton_}));
  // Gives showMicCalibration a way to the label after build ends. The captured pointer stays valid
  // because the label is a descendant of this form.
  setCalName_ = [name](const QString& t) { name->setText(t); };

  auto* divider = new QWidget;
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette pal = divider->palette();
  pal.setColor(QPalette::Window, Theme::stroke);
  divider->setPalette(pal);
  column->addWidget(divider);

  QStringList curves;
  for (const TargetCurve c : TargetCurve::allCases()) curves << SetupText::curveName(c);
  curvePicker_ = new SegmentedPicker(curves, 400);
  column->addWidget(row(QStringLiteral("Curva objetivo"), {curvePicker_}));
  curveDescription_ = caption(QString());
  curveDescription_->setWordWrap(true);
  column->addWidget(indented(curveDescription_));

  frequencyPicker_ = menuPicker(200);
  frequencyPicker_->addItems(labels(SetupText::frequencyOptions()));
  column->addWidget(row(QStringLiteral("Corregir hasta"),
                        {frequencyPicker_, caption(QStringLiteral(
                                               "Por debajo de ~500 Hz manda la sala; por encima, el altavoz."))}));

  pointsPicker_ = new SegmentedPicker(labels(SetupText::pointOptions()), 180);
  column->addWidget(row(QStringLiteral("Puntos de medición"),
                        {pointsPicker_,
                         caption(QStringLiteral("Más puntos = corrección más estable para toda la zona de escucha."))}));

  countdownPicker_ = new SegmentedPicker(labels(SetupText::countdownOptions()), 180);
  column->addWidget(
      row(QStringLiteral("Cuenta atrás"),
          {countdownPicker_, caption(QStringLiteral("tiempo para apartarte del micrófono antes de cada punto"))}));

  bandsPicker_ = new SegmentedPicker(labels(SetupText::bandOptions()), 200);
  column->addWidget(row(QStringLiteral("Bandas de EQ"), {bandsPicker_, caption(QStringLiteral("máximo por altavoz"))}));

  lfeSwitch_ = new ToggleSwitch(ToggleSwitch::Size::mini);
  column->addWidget(row(QStringLiteral("Subwoofer (LFE)"),
                        {lfeSwitch_,
                         Labels::make(QStringLiteral("+10 dB sobre los principales"), Theme::systemFont(12), Theme::text),
                         caption(QStringLiteral("estándar de cine y música inmersiva (ganancia de banda del LFE)"))}));

  levelSlider_ = new QSlider(Qt::Horizontal);
  // QSlider clamps to this range: a stored level of -45 puts the handle at -40, while the readout
  // still gets -45.
  levelSlider_->setRange(-40, -10);
  levelSlider_->setSingleStep(1);
  levelSlider_->setPageStep(1);
  levelSlider_->setFixedWidth(200);
  levelReadout_ = Labels::make(QString(), Theme::mono(), Theme::text);
  levelReadout_->setFixedWidth(70);
  levelReadout_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  probeButton_ = new ProButton(QStringLiteral("Probar nivel"));
  probeButton_->setSymbol(QStringLiteral("waveform"));
  column->addWidget(row(QStringLiteral("Nivel inicial"), {levelSlider_, levelReadout_, probeButton_}));

  auto* busy = new QWidget;
  auto* busyRow = new QHBoxLayout(busy);
  busyRow->setContentsMargins(0, 0, 0, 0);
  busyRow->setSpacing(8);
  busyRow->addWidget(new Spinner(Spinner::Size::small));
  busyText_ = Labels::make(QString(), Theme::systemFont(12), Theme::dim);
  busyRow->addWidget(busyText_, 1);
  busyLine_ = indented(busy);
  column->addWidget(busyLine_);

  auto* probe = new QWidget;
  auto* probeRow = new QHBoxLayout(probe);
  probeRow->setContentsMargins(0, 0, 0, 0);
  probeRow->setSpacing(10);
  probeOk_ = new SymbolView(QStringLiteral("checkmark.circle.fill"), 12, Theme::ok);
  probeRow->addWidget(probeOk_);
  probeWarn_ = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12, Theme::warn);
  probeRow->addWidget(probeWarn_);
  probeFigures_ = Labels::make(QString(), Theme::mono(), Theme::text);
  probeRow->addWidget(probeFigures_);
  probeMessage_ = Labels::make(QString(), Theme::systemFont(12), Theme::text);
  probeMessage_->setWordWrap(true);
  probeRow->addWidget(probeMessage_, 1);
  probeLine_ = indented(probe);
  column->addWidget(probeLine_);
  column->addStretch(1);

  for (ProButton* b : {removeButton_, loadButton_, probeButton_}) {
    // In a dialog an auto-default button can answer Enter meant for another control. NoFocus also
    // keeps the three buttons out of the Tab order.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
  }
}

void SettingsForm::observe() {
  RoomCalibrator* cal = &cal_;
  // The settings hold the microphone too: its uid decides the menu's selection, the channel menu
  // and whether the probe button is enabled, so all three refreshes are needed.
  connect(cal, &RoomCalibrator::settingsChanged, this, [this] {
    showSettings();
    showMicrophones();
    showActivity();
  });
  connect(cal, &RoomCalibrator::micLevelDbChanged, this, &SettingsForm::showMicLevel);
  connect(cal, &RoomCalibrator::micCalChanged, this, &SettingsForm::showMicCalibration);
  connect(cal, &RoomCalibrator::busyChanged, this, &SettingsForm::showActivity);
  connect(cal, &RoomCalibrator::statusChanged, this, &SettingsForm::showActivity);
  connect(cal, &RoomCalibrator::probeChanged, this, &SettingsForm::showActivity);

  // QComboBox emits activated for a user's choice and not for setCurrentIndex, so refreshing a
  // menu does not run these handlers.
  connect(micPicker_, &QComboBox::activated, this, &SettingsForm::chooseMicrophone);
  connect(channelPicker_, &QComboBox::activated, this, &SettingsForm::chooseChannel);
  connect(curvePicker_, &SegmentedPicker::activated, this, [this](int i) {
    // The picker was filled from allCases in the same order, so i finds its curve. The handler
    // just writes to the engine; redrawing belongs to the settingsChanged connection.
    const TargetCurve curve = TargetCurve::allCases()[static_cast<std::size_t>(i)];
    cal_.editSettings([curve](RoomCalibrator::Settings& s) { s.target = curve; });
  });
  connect(frequencyPicker_, &QComboBox::activated, this, [this](int i) {
    const double hz = SetupText::frequencyOptions().at(static_cast<std::size_t>(i)).value;
    cal_.editSettings([hz](RoomCalibrator::Settings& s) { s.maxFrequency = hz; });
  });
  connect(pointsPicker_, &SegmentedPicker::activated, this, [this](int i) {
    const int n = SetupText::pointOptions().at(static_cast<std::size_t>(i)).value;
    cal_.editSettings([n](RoomCalibrator::Settings& s) { s.positions = n; });
  });
  // The countdown and the LFE boost have setters of their own instead of going through
  // editSettings, and showSettings reads them from the matching getters.
  connect(countdownPicker_, &SegmentedPicker::activated, this,
          [this](int i) { cal_.setCountdownSeconds(SetupText::countdownOptions().at(static_cast<std::size_t>(i)).value); });
  connect(bandsPicker_, &SegmentedPicker::activated, this, [this](int i) {
    const int n = SetupText::bandOptions().at(static_cast<std::size_t>(i)).value;
    cal_.editSettings([n](RoomCalibrator::Settings& s) { s.maxBands = n; });
  });
  connect(lfeSwitch_, &ToggleSwitch::clicked, this, [this](bool on) { cal_.setLfePlus10(on); });
  // Only the user moves the slider: refreshes set it under a blocker.
  connect(levelSlider_, &QSlider::valueChanged, this, [this](int value) {
    // A level the engine already holds is not written again. A drag reports the values it passes,
    // so the readout below is set at once to follow the handle.
    if (cal_.settings().levelDb == value) return;
    cal_.editSettings([value](RoomCalibrator::Settings& s) { s.levelDb = value; });
    levelReadout_->setText(SetupText::levelReadout(value));
  });
  connect(probeButton_, &QPushButton::clicked, this, [this] { cal_.runProbe(); });
  connect(removeButton_, &QPushButton::clicked, this, [this] { cal_.clearMicCalibration(); });
  connect(loadButton_, &QPushButton::clicked, this, &SettingsForm::pickCalibrationFile);
}

void SettingsForm::setDevices(std::vector<AudioDevice> devices) {
  devices_ = std::move(devices);
  showMicrophones();
}

// Gives none in two cases: no microphone is chosen, or the chosen uid is not among the devices now
// offered. The result is a copy, so a later setDevices does not affect it.
std::optional<AudioDevice> SettingsForm::micDevice() const {
  const auto& uid = cal_.settings().micUID;
  if (!uid) return std::nullopt;
  for (const auto& d : devices_)
    if (d.uid == *uid) return d;
  return std::nullopt;
}

// ---- refreshes ----

void SettingsForm::showMicrophones() {
  QStringList options{QStringLiteral("Elegir…")};
  for (const auto& d : devices_) options << SetupText::microphoneOption(d);
  QStringList shown;
  for (int i = 0; i < micPicker_->count(); ++i) shown << micPicker_->itemText(i);
  // An unchanged list is left alone. If the popup is open, the items stay as they are and the
  // comparison is made again at the next refresh.
  if (shown != options && !popupOpen(micPicker_)) {
    const QSignalBlocker block(micPicker_);
    micPicker_->clear();
    micPicker_->addItems(options);
  }
  // "Elegir…" for no microphone; nothing selected for a stored one that is not offered.
  const auto& uid = cal_.settings().micUID;
  // Entry 0 is "Elegir…", so device i sits at entry i + 1: with two devices and the uid of the
  // second, the index becomes 2.
  int index = uid ? -1 : 0;
  for (std::size_t i = 0; uid && i < devices_.size(); ++i)
    if (devices_[i].uid == *uid) {
      index = static_cast<int>(i) + 1;
      break;
    }
  // Has to follow the filling: adding items to an empty combo makes entry 0 current, even where -1
  // is wanted.
  select(micPicker_, index);
  showChannels();
}

void SettingsForm::showChannels() {
  const auto device = micDevice();
  channelPicker_->setVisible(device.has_value());
  if (!device) return;
  std::vector<QString> options;
  const int count = SetupText::channelCount(*device);
  for (int n = 1; n <= count; ++n)
    options.push_back(SetupText::channelOption(n, HAL::inputChannelName(device->id, static_cast<std::uint32_t>(n))));
  if (options != channelOptions_ && !popupOpen(channelPicker_)) {
    const QSignalBlocker block(channelPicker_);
    channelPicker_->clear();
    for (const auto& o : options) channelPicker_->addItem(o);
    // Stored only when the menu was really filled, so a change skipped because of an open popup is
    // still seen as a change by a later call.
    channelOptions_ = std::move(options);
  }
  const int channel = cal_.settings().micChannel;
  // The setting counts channels from 1 and the menu from 0, so channel 2 selects entry 1. A
  // channel the device does not have, such as 5 on a two-channel one, selects nothing and leaves
  // the setting as it is.
  select(channelPicker_, channel >= 1 && channel <= channelPicker_->count() ? channel - 1 : -1);
}

void SettingsForm::showSettings() {
  const auto& s = cal_.settings();
  const auto curves = TargetCurve::allCases();
  for (std::size_t i = 0; i < curves.size(); ++i)
    if (curves[i] == s.target) curvePicker_->setSelected(static_cast<int>(i));
  curveDescription_->setText(SetupText::curveDescription(s.target));
  // A stored value that is not among the options has no index; -1 then shows an empty selection
  // rather than a wrong one.
  select(frequencyPicker_, SetupText::selectedIndex(SetupText::frequencyOptions(), s.maxFrequency).value_or(-1));
  pointsPicker_->setSelected(SetupText::selectedIndex(SetupText::pointOptions(), s.positions));
  countdownPicker_->setSelected(SetupText::selectedIndex(SetupText::countdownOptions(), cal_.countdownSeconds()));
  bandsPicker_->setSelected(SetupText::selectedIndex(SetupText::bandOptions(), s.maxBands));
  if (lfeSwitch_->isChecked() != cal_.lfePlus10()) {
    const QSignalBlocker block(lfeSwitch_);
    lfeSwitch_->setChecked(cal_.lfePlus10());
  }
  // The handle is left alone while the user holds it. Otherwise it goes to the nearest whole
  // number: -22.5 becomes -23, as lround takes halves away from zero. Without the blocker
  // valueChanged would write that -23 back into the settings.
  if (!levelSlider_->isSliderDown()) {
    const QSignalBlocker block(levelSlider_);
    levelSlider_->setValue(static_cast<int>(std::lround(s.levelDb)));
  }
  levelReadout_->setText(SetupText::levelReadout(s.levelDb));
}

void SettingsForm::showMicLevel() {
  const double db = cal_.micLevelDb();
  meter_->setDb(db);
  micReadout_->setText(SetupText::micLevelReadout(db));
}

void SettingsForm::showMicCalibration() {
  const auto& micCal = cal_.micCal();
  calLoaded_->setVisible(micCal.has_value());
  calNone_->setVisible(!micCal);
  // The labels keep their old texts here, but calLoaded_, which contains them, is hidden by now.
  if (!micCal) return;
  setCalName_(QString::fromStdString(micCal->name));
  calCount_->setText(SetupText::calibrationPoints(micCal->points.size()));
}

// Shows the spinner line while the engine is busy, otherwise the last probe's result if there is
// one. An old result is thus hidden during a new run, and the two lines never appear together.
void SettingsForm::showActivity() {
  // A stored uid is enough to enable the button, even if its device is not in the list.
  probeButton_->setEnabled(!cal_.busy() && cal_.settings().micUID.has_value());
  busyLine_->setVisible(cal_.busy());
  busyText_->setText(cal_.status());
  const auto& probe = cal_.probe();
  probeLine_->setVisible(!cal_.busy() && probe.has_value());
  if (!probe) return;
  probeOk_->setVisible(probe->ok);
  probeWarn_->setVisible(!probe->ok);
  probeFigures_->setText(SetupText::probeFigures(*probe));
  probeMessage_->setText(probe->message);
  Labels::setColor(*probeMessage_, probe->ok ? Theme::text : Theme::warn);
}

// ---- user actions ----

void SettingsForm::chooseMicrophone(int index) {
  std::optional<QString> uid;
  // Entry 0 leaves uid empty, which means no microphone; entry 2 takes devices_[1].
  if (index >= 1 && index <= static_cast<int>(devices_.size())) uid = devices_[static_cast<std::size_t>(index - 1)].uid;
  cal_.editSettings([&uid](RoomCalibrator::Settings& s) { s.micUID = uid; });
  // The old channel number belonged to the previous choice and may not exist on the new device, so
  // the channel goes back to the first.
  cal_.editSettings([](RoomCalibrator::Settings& s) { s.micChannel = 1; });
  // Restarted after both edits, so that the meter starts with the new microphone and channel
  // already in the settings.
  cal_.stopMeter();
  cal_.startMeter();
  showMicrophones();
  showActivity();
}

void SettingsForm::chooseChannel(int index) {
  // Entry 0 is channel 1. As in chooseMicrophone, the meter restarts once the setting is written.
  const int channel = index + 1;
  cal_.editSettings([channel](RoomCalibrator::Settings& s) { s.micChannel = channel; });
  cal_.stopMeter();
  cal_.startMeter();
}

void SettingsForm::pickCalibrationFile() {
  // The panel runs its own event loop: the sheet, and this form with it, may close meanwhile.
  QPointer<SettingsForm> self(this);
  const std::optional<QString> path = CalFileDialog::run(window());
  // self is null if the form was destroyed while the dialog ran; then even cal_, a member, must
  // not be read. A dialog closed without a choice gives no path. The new calibration reaches the
  // labels through micCalChanged.
  if (!self || !path) return;
  cal_.loadMicCalibration(path->toStdString());
}

}  // namespace ambio
