/*
 * Lays out the menu-bar panel as a fixed-width column of rows and keeps it in step with the shared
 * audio, speaker, device and login objects. The constructor builds the rows, connects the change
 * signals of those objects to refresh() and calls it once. From then on data runs in a circle: a
 * control asks a shared object for a change, and refresh() reads the result back into the widgets.
 * It blocks the signals of the controls it sets, so showing a value is not taken for a user's
 * request. The pickers carry a UID or an id as item data, and a choice is resolved through that,
 * not through its row.
 */
#include "shell/app/MenuPanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "audio/AudioSystem.h"
#include "audio/devices/HandoffController.h"
#include "audio/store/SpeakerStore.h"
#include "shell/kit/Brand.h"
#include "shell/kit/ElidedComboBox.h"
#include "shell/kit/Labels.h"
#include "shell/app/LoginItem.h"
#include "shell/kit/NumberFormat.h"
#include "shell/kit/Paint.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/SymbolButton.h"
#include "shell/kit/Theme.h"
#include "shell/kit/ToggleSwitch.h"
#include "shell/app/Updates.h"

namespace ambio {

namespace {

// "DIM" and "BYP": a heavy caption on a small rounded box, lit in the warning colour while the
// property is on. Checked mirrors the model; a click only asks for the change.
class LatchButton : public QAbstractButton {
 public:
  LatchButton(const QString& text, const QString& tooltip) {
    setText(text);
    setToolTip(tooltip);
    // Needed for setChecked() to have any effect. It also makes Qt flip the button by itself on a
    // click, which is why the click handlers end with refresh().
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(34, 20);
    setFont(Theme::systemFont(10, Theme::Weight::heavy));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.7 : 1.0);
    Paint::fillContinuous(p, QRectF(rect()), 4, isChecked() ? Theme::warn : Theme::raised);
    p.setPen(isChecked() ? QColor(Qt::black) : Theme::dim);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

class Divider : public QWidget {
 public:
  // Only the height is fixed; the layout stretches the line to the width left inside the margins.
  Divider() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::stroke); }
};

// Replaces the entries only when they differ, so an open list is not rebuilt under the user.
void setEntries(QComboBox* box, const std::vector<std::pair<QString, QString>>& entries) {
  // Text, tag and order all count: a device renamed under the same UID still rebuilds the list.
  bool same = box->count() == static_cast<int>(entries.size());
  for (int i = 0; same && i < box->count(); ++i)
    same = box->itemText(i) == entries[i].first && box->itemData(i).toString() == entries[i].second;
  if (same) return;
  // Clearing and refilling moves the current index, and the first entry added to an empty box
  // becomes current. The caller must therefore set the selection after this call.
  const QSignalBlocker quiet(box);
  box->clear();
  for (const auto& [text, tag] : entries) box->addItem(text, tag);
}

}  // namespace

// `updates` may be null. The row widgets are made without a parent: adding them to the layout
// installed on the panel makes the panel their owner.
MenuPanel::MenuPanel(SharedObjects shared, Updates* updates, Actions actions, QWidget* parent)
    : QWidget(parent), shared_(shared), updates_(updates), actions_(std::move(actions)) {
  setFixedWidth(panelWidth);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Theme::text);
  pal.setColor(QPalette::Highlight, Theme::accent);
  setPalette(pal);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(14, 14, 14, 14);
  stack->setSpacing(12);

  auto* logoRow = new QHBoxLayout;
  logoRow->setSpacing(0);
  logoRow->addWidget(new BrandLogo(26));
  logoRow->addStretch(1);
  readout_ = Labels::make(QString(), Theme::mono(), Theme::dim);
  logoRow->addWidget(readout_);
  stack->addLayout(logoRow);

  stack->addWidget(buildControlRow());
  stack->addWidget(buildQuickSwitch());
  stack->addWidget(new Divider);
  stack->addWidget(buildLoginRow());
  // Without an update controller there is no button, and updateButton() returns null.
  if (updates_ && updates_->controller()) {
    update_ = new ProButton(QStringLiteral("Buscar actualizaciones…"));
    UpdateController* controller = updates_->controller();
    // The controller is also the context of the connection, so the connection ends with it and the
    // captured pointer is not used after that.
    connect(update_, &QPushButton::clicked, controller, [controller] { controller->checkForUpdates(nullptr); });
    stack->addWidget(update_, 0, Qt::AlignLeft);
  }
  stack->addWidget(new Divider);
  stack->addWidget(buildBottomRow());

  AudioSystem* audio = shared_.audio;
  // A braced list needs a single type, so the signals are grouped by the class that declares them.
  // Whichever one fires, the whole panel is read again, so the order in which they arrive does not
  // matter.
  for (auto signal : {&AudioSystem::volumeDbChanged, &AudioSystem::mutedChanged, &AudioSystem::dimChanged,
                      &AudioSystem::bypassChanged})
    connect(audio, signal, this, &MenuPanel::refresh);
  for (auto signal : {&SpeakerStore::configChanged, &SpeakerStore::profilesChanged,
                      &SpeakerStore::activeProfileIDChanged})
    connect(shared_.speakers, signal, this, &MenuPanel::refresh);
  connect(shared_.devices, &HandoffController::devicesChanged, this, &MenuPanel::refresh);
  connect(shared_.login, &LoginItem::enabledChanged, this, &MenuPanel::refresh);
  // Must come after the build calls: refresh() uses the widgets they create without checking for
  // null.
  refresh();
}

MenuPanel::~MenuPanel() = default;

QWidget* MenuPanel::buildControlRow() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);

  // Stored in mute_ as a plain QAbstractButton; refresh() casts it back to SymbolButton to change
  // the symbol, so it has to stay one.
  auto* mute = new SymbolButton(QStringLiteral("speaker.wave.2.fill"), 13, 22);
  mute->setCheckable(true);
  connect(mute, &QAbstractButton::clicked, this, [this] {
    // The new value is the opposite of the model's, not the button's checked state, which Qt has
    // already flipped by now. The refresh then shows what the model holds, even if the request
    // changed nothing there.
    shared_.audio->setMuted(!shared_.audio->muted());
    refresh();
  });
  mute_ = mute;

  volume_ = new QSlider(Qt::Horizontal);
  // In slider units the range is -60000 to 0. A single step is 100 units, or 0.1 dB, and a page
  // step is 1000 units, or 1 dB.
  volume_->setRange(static_cast<int>(volumeFloorDb) * sliderStepsPerDb, 0);
  volume_->setSingleStep(sliderStepsPerDb / 10);
  volume_->setPageStep(sliderStepsPerDb);
  volume_->setFixedWidth(150);
  // Fires for drags, keys and clicks in the groove, but not for refresh(), which blocks it. The
  // cast keeps the fraction: -12500 becomes -12.5 dB, where integer division would give -12.
  connect(volume_, &QSlider::valueChanged, this, [this](int value) {
    shared_.audio->setVolumeDb(static_cast<double>(value) / sliderStepsPerDb);
  });

  dim_ = new LatchButton(QStringLiteral("DIM"), QStringLiteral("Atenuar −20 dB"));
  connect(dim_, &QAbstractButton::clicked, this, [this] {
    shared_.audio->setDim(!shared_.audio->dim());
    refresh();
  });
  bypass_ = new LatchButton(QStringLiteral("BYP"), QStringLiteral("Bypass: escuchar sin calibración para comparar"));
  connect(bypass_, &QAbstractButton::clicked, this, [this] {
    shared_.audio->setBypass(!shared_.audio->bypass());
    refresh();
  });

  // The casts give the braced list one element type, since the members are of different classes.
  for (QWidget* w : {static_cast<QWidget*>(mute_), static_cast<QWidget*>(volume_), static_cast<QWidget*>(dim_),
                     static_cast<QWidget*>(bypass_)})
    layout->addWidget(w, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  return row;
}

QWidget* MenuPanel::buildQuickSwitch() {
  // One container for both rows, so that refreshPickers() can enable or disable them together.
  quickSwitch_ = new QWidget;
  auto* stack = new QVBoxLayout(quickSwitch_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  const auto addRow = [&](const QString& title) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel* label = Labels::make(title, Theme::systemFont(12), Theme::dim);
    // The same width for both captions lines up the left edges of the pickers.
    label->setFixedWidth(74);
    row->addWidget(label);
    auto* picker = new ElidedComboBox;  // interface and calibration names can be long
    picker->setFont(Theme::systemFont(11));  // the small control size
    // Takes the width hint from eight characters instead of the longest entry, so a long device
    // name cannot push the row beyond the panel's fixed width.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(8);
    row->addWidget(picker, 1);
    stack->addLayout(row);
    return picker;
  };
  interfacePicker_ = addRow(QStringLiteral("Salida"));
  calibrationPicker_ = addRow(QStringLiteral("Calibración"));
  // `activated` comes only from the user; a refresh never chooses anything.
  connect(interfacePicker_, &QComboBox::activated, this, &MenuPanel::chooseInterface);
  // `activated` is also sent when the user picks the entry that is already current, so the choose
  // methods run again in that case.
  connect(calibrationPicker_, &QComboBox::activated, this, &MenuPanel::chooseCalibration);
  return quickSwitch_;
}

QWidget* MenuPanel::buildLoginRow() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Labels::make(QStringLiteral("Abrir al iniciar sesión"), Theme::systemFont(12), Theme::text));
  layout->addStretch(1);
  login_ = new ToggleSwitch(ToggleSwitch::Size::mini);
  // Unlike the latch buttons, this passes on the state carried by the click instead of flipping
  // the model's value.
  connect(login_, &ToggleSwitch::clicked, this, [this](bool on) {
    shared_.login->set(on);
    refresh();  // the switch follows what the login item became
  });
  layout->addWidget(login_);
  return row;
}

QWidget* MenuPanel::buildBottomRow() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  open_ = new ProButton(QStringLiteral("Abrir ") + Brand::name);
  connect(open_, &QPushButton::clicked, this, [this] {
    // Either action may be left empty; its button then does nothing.
    if (actions_.openMainWindow) actions_.openMainWindow();
  });
  quit_ = new ProButton(QStringLiteral("Salir"));
  connect(quit_, &QPushButton::clicked, this, [this] {
    if (actions_.quit) actions_.quit();
  });
  layout->addWidget(open_);
  layout->addStretch(1);
  layout->addWidget(quit_);
  return row;
}

QString MenuPanel::volumeText(double volumeDb) {
  // The limit is the slider's lowest position, so a slider pulled fully down reads "−∞", while
  // -59.9 still reads as a number.
  if (volumeDb <= volumeFloorDb) return QStringLiteral("−∞");
  return formatNumber("%.1f dB", volumeDb);
}

// Works on its arguments alone, so it can be called without a panel. The current device gets no
// exception from the channel count, and it is not added when outputDevices lacks it.
std::vector<AudioDevice> MenuPanel::interfaces(const std::vector<AudioDevice>& outputDevices,
                                               const std::function<bool(const QString&)>& hasSaved,
                                               const std::optional<SpeakerConfig>& current) {
  std::vector<AudioDevice> list;
  std::copy_if(outputDevices.begin(), outputDevices.end(), std::back_inserter(list), [&](const AudioDevice& d) {
    return d.outputChannels >= 2 && (hasSaved(d.uid) || (current && current->deviceUID == d.uid));
  });
  return list;
}

// Computed afresh on each call from the devices and configurations of that moment; nothing is
// cached between filling the picker and acting on a choice.
std::vector<AudioDevice> MenuPanel::interfaces() const {
  const SpeakerStore& store = *shared_.speakers;
  return interfaces(
      shared_.devices->outputDevices(), [&](const QString& uid) { return store.hasSaved(uid); }, store.config());
}

// Reads everything from the shared objects and changes none of them, so it may be called at any
// time once the widgets exist.
void MenuPanel::refresh() {
  const AudioSystem& audio = *shared_.audio;
  const bool muted = audio.muted();
  Labels::setText(*readout_, volumeText(audio.volumeDb()));
  Labels::setColor(*readout_, muted ? Theme::danger : Theme::dim);

  auto* mute = static_cast<SymbolButton*>(mute_);
  mute->setSymbol(muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"),
                  muted ? Theme::danger : Theme::text);
  // Overwrites the flip Qt made on a click, so a button whose request had no effect goes back to
  // its earlier look.
  for (auto [button, on] : {std::pair{mute_, muted}, std::pair{dim_, audio.dim()}, std::pair{bypass_, audio.bypass()}}) {
    const QSignalBlocker quiet(button);
    button->setChecked(on);
    button->update();
  }
  // While the user holds the handle it is left alone, otherwise the volume changes it causes would
  // move it under the pointer.
  if (!volume_->isSliderDown()) {
    // Without the blocker setValue() would send the clamped value back as a new volume: a model at
    // -72 dB would be raised to -60 dB just by being shown.
    const QSignalBlocker quiet(volume_);
    // Clamped first, then rounded to the nearest thousandth: -12.3456 dB becomes -12346.
    volume_->setValue(static_cast<int>(std::lround(std::clamp(audio.volumeDb(), volumeFloorDb, 0.0) * sliderStepsPerDb)));
  }
  {
    const QSignalBlocker quiet(login_);
    login_->setChecked(shared_.login->enabled());
  }
  refreshPickers();
}

void MenuPanel::refreshPickers() {
  const SpeakerStore& store = *shared_.speakers;
  // Without a current configuration both pickers are greyed out, though they are still filled
  // below.
  quickSwitch_->setEnabled(store.config().has_value());

  std::vector<std::pair<QString, QString>> devices;
  for (const AudioDevice& d : interfaces()) devices.emplace_back(d.name, d.uid);
  // Entries first, selection second: a rebuild resets the current index.
  setEntries(interfacePicker_, devices);
  const QString selectedUID = store.config() ? store.config()->deviceUID : QString();
  {
    const QSignalBlocker quiet(interfacePicker_);
    // findData() gives -1 when the UID is not among the entries, which leaves the picker with no
    // selection.
    interfacePicker_->setCurrentIndex(interfacePicker_->findData(selectedUID));
  }

  // The tag is the id written without braces. The lookup of the active calibration below must use
  // the same form to match, and chooseCalibration() parses it back into a QUuid.
  std::vector<std::pair<QString, QString>> profiles;
  for (const CalibrationProfile& p : store.profiles())
    profiles.emplace_back(p.name + QStringLiteral(" · ") + p.config.layout.rawValue(),
                          p.id.toString(QUuid::WithoutBraces));
  setEntries(calibrationPicker_, profiles);
  // Without an active calibration nothing is selected.
  const QString active = store.activeProfileID() ? store.activeProfileID()->toString(QUuid::WithoutBraces) : QString();
  {
    const QSignalBlocker quiet(calibrationPicker_);
    calibrationPicker_->setCurrentIndex(active.isEmpty() ? -1 : calibrationPicker_->findData(active));
  }
}

// Looks the UID up in a fresh list, since the device may have gone since the picker was filled. In
// that case nothing is switched, and the refresh puts the picker back on the configured interface.
void MenuPanel::chooseInterface(int index) {
  const QString uid = interfacePicker_->itemData(index).toString();
  const std::vector<AudioDevice> list = interfaces();
  const auto it = std::find_if(list.begin(), list.end(), [&](const AudioDevice& d) { return d.uid == uid; });
  if (it != list.end()) shared_.audio->useInterface(*it, true);
  refresh();
}

void MenuPanel::chooseCalibration(int index) {
  const QUuid id(calibrationPicker_->itemData(index).toString());
  AudioSystem& audio = *shared_.audio;
  // The order matters: the test is stopped and the plug-in states are saved while the outgoing
  // calibration is still the active one, and only then is the new one activated.
  audio.stopTest();
  audio.rack().saveAllPluginStates();
  shared_.speakers->activate(id);
  refresh();
}

// The panel floats over any desktop: a hairline edge keeps it apart from a dark one.
void MenuPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Theme::panel);
  p.setPen(QPen(edgeColor, 1));
  p.setBrush(Qt::NoBrush);
  // A one-pixel pen draws the right and bottom edges just outside the rectangle's size, so it is
  // made one pixel smaller each way to keep them inside the panel.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace ambio
