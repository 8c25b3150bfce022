/*
 * Builds the strip of one speaker and keeps it in step with the speaker store, the device list and
 * the audio system. Clicks write to the store or the audio system, not to the widgets; the change
 * signals then lead to the sync methods, which refresh what is shown. shown_ holds the setting
 * last displayed: syncSetting compares against it and replaces it, and the channel, test and meter
 * syncs read their channel from it, so it has to be current before they run.
 */
#include "shell/console/ChannelStripView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "audio/AudioSystem.h"
#include "audio/devices/HandoffController.h"
#include "audio/store/SpeakerStore.h"
#include "shell/console/ChannelStripLook.h"
#include "shell/console/PluginSlotsView.h"
#include "shell/kit/Labels.h"
#include "shell/kit/LevelMeter.h"
#include "shell/kit/Paint.h"
#include "shell/kit/ScrubNumber.h"
#include "shell/kit/SectionLabel.h"
#include "shell/kit/StripButton.h"
#include "shell/kit/Theme.h"
#include "shell/kit/VFader.h"
#include "shell/kit/WhileShown.h"
#include "shell/sheets/ResponseCurve.h"

namespace ambio {

namespace Look = ChannelStripLook;
using Weight = Theme::Weight;

namespace {

constexpr double kWellRadius = 5;

// The 3-px bar in the speaker's colour, 84 px wide.
class ColourBar : public QWidget {
 public:
  explicit ColourBar(QColor colour) : colour_(colour) { setFixedSize(84, 3); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Paint::capsule(QRectF(rect())), colour_);
  }

 private:
  QColor colour_;
};

// V is deduced from the member pointer, so one helper turns the store's binding for a field into
// the kit's Binding type.
template <typename V>
Binding<V> bind(SpeakerStore& store, Speaker speaker, V SpeakerSetting::*field) {
  return Binding<V>::of(store.binding(speaker, field));
}

}  // namespace

// ---- output-channel label ---------------------------------------------------------------------

ChannelMenuButton::ChannelMenuButton(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(84, 30);
  setFocusPolicy(Qt::NoFocus);
  setToolTip(QStringLiteral("Salida física de la interfaz"));
}

void ChannelMenuButton::setLines(const QString& title, const QColor& titleColor, const QString& name) {
  // Equal lines return before update(), so a sync that changes nothing costs no repaint.
  if (title == title_ && titleColor == titleColor_ && name == name_) return;
  title_ = title;
  titleColor_ = titleColor;
  name_ = name;
  update();
}

void ChannelMenuButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  Paint::fillContinuous(p, box, kWellRadius, Theme::well);
  Paint::outlineContinuous(p, box, kWellRadius, Theme::stroke);
  // Static fonts are made at the first paint, when the application object already exists, and are
  // then shared by every button of this class.
  static const QFont titleFont = Theme::monoFont(10, Weight::bold);
  static const QFont nameFont = Theme::systemFont(8, Weight::regular);
  const QFontMetricsF tm(titleFont), nm(nameFont);
  // Two line heights and a 1 px gap, centred as one block: heights of 13 and 10 make 24, which
  // leaves 3 px above in the 30 px button.
  const double block = tm.height() + 1 + nm.height();
  const double top = (height() - block) / 2;
  p.setFont(titleFont);
  p.setPen(titleColor_);
  p.drawText(QRectF(0, top, width(), tm.height()), Qt::AlignCenter, title_);
  p.setFont(nameFont);
  p.setPen(Theme::faint);
  // With 2 px kept free on each side, a name longer than 80 px is cut with an ellipsis.
  p.drawText(QRectF(2, top + tm.height() + 1, width() - 4, nm.height()), Qt::AlignCenter,
             nm.elidedText(name_, Qt::ElideRight, width() - 4));
}

// ---- equaliser button -------------------------------------------------------------------------

EqButton::EqButton(QColor speakerColor, QWidget* parent)
    : QAbstractButton(parent), speakerColor_(speakerColor) {
  setFixedSize(84, 40);
  setFocusPolicy(Qt::NoFocus);
  setToolTip(QStringLiteral("Ecualizador paramétrico"));
  // Runs after setFixedSize because the curve is computed from the widget's size; it gives the
  // button something to draw before the first setCurve.
  rebuildCurve();
}

void EqButton::setCurve(std::vector<EQBand> bands, bool active) {
  // shown_ lets the first call through even when its values equal the initial ones; after that
  // only a real change recomputes the curve.
  if (shown_ && bands == bands_ && active == active_) return;
  shown_ = true;
  bands_ = std::move(bands);
  active_ = active;
  rebuildCurve();
  update();
}

void EqButton::resizeEvent(QResizeEvent*) { rebuildCurve(); }

// Caches the points so that paintEvent only has to draw them. At 84 × 40 the curve is computed for
// a box of 78 × 30 and then moved by (3, 5), so size changes and band changes both have to come
// through here.
void EqButton::rebuildCurve() {
  // 3 px free at the sides, 5 px at the top and bottom.
  curve_ = ResponseCurve::curve(bands_, true, QSizeF(width() - 6, height() - 10));
  curve_.translate(3, 5);
}

void EqButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  Paint::fillContinuous(p, box, kWellRadius, Theme::well);
  // The middle of the curve's box, 5 + 30 / 2 = 20 at full size. The margins must match those in
  // rebuildCurve, or line and curve drift apart.
  const double mid = 5 + (height() - 10) / 2.0;
  p.setPen(Paint::pen(Theme::stroke, 1));
  p.drawLine(QPointF(3, mid), QPointF(width() - 3, mid));
  p.setPen(Paint::pen(active_ ? speakerColor_ : Theme::faint, 1.5));
  p.drawPolyline(curve_);
  static const QFont font = Theme::systemFont(8, Weight::heavy, 1);
  p.setFont(font);
  p.setPen(active_ ? Theme::text : Theme::faint);
  p.drawText(box.adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("EQ"));
  Paint::outlineContinuous(p, box, kWellRadius,
                           active_ ? Theme::withOpacity(speakerColor_, 0.5) : Theme::stroke);
}

// ---- the strip --------------------------------------------------------------------------------

ChannelStripView::ChannelStripView(Speaker speaker, SharedObjects shared, OpenEq openEq,
                                   PickPlugin pickPlugin, QWidget* parent)
    : QWidget(parent), speaker_(speaker), shared_(shared) {
  // The store is required: it is dereferenced on the next line and by later syncs. The device
  // controller and the audio system may be null, and each use of them below is guarded.
  Q_ASSERT(shared_.speakers);
  SpeakerStore& store = *shared_.speakers;
  const QColor colour = Theme::color(speaker);
  setObjectName(speaker.rawValue());
  setFixedWidth(stripWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 10, 0, 10);
  stack->setSpacing(8);
  const auto centred = [stack](QWidget* w, int stretch = 0) { stack->addWidget(w, stretch, Qt::AlignHCenter); };

  centred(new ColourBar(colour));
  auto* code = Labels::make(speaker.rawValue(), Theme::systemFont(17, Weight::bold), Theme::text);
  code->setAlignment(Qt::AlignCenter);
  centred(code);
  auto* name = Labels::make(speaker.name(), Theme::systemFont(9, Weight::medium), Theme::dim);
  name->setAlignment(Qt::AlignCenter);
  name->setWordWrap(true);
  name->setFixedSize(84, 24);
  centred(name);

  channel_ = new ChannelMenuButton;
  menu_ = new QMenu(channel_);
  // The menu is filled at each click, so it lists the channel names of that moment, and it opens
  // at the button's lower left corner.
  connect(channel_, &QAbstractButton::clicked, this,
          [this] { channelMenu()->popup(channel_->mapToGlobal(QPoint(0, channel_->height()))); });
  centred(channel_);

  eq_ = new EqButton(colour);
  // The callback is copied into the connection and may be empty, in which case a click does
  // nothing.
  connect(eq_, &QAbstractButton::clicked, this, [this, openEq] {
    if (openEq) openEq(speaker_);
  });
  centred(eq_);

  slots_ = new PluginSlotsView(speaker, shared_.audio, std::move(pickPlugin));
  centred(slots_);

  auto* faderRow = new QHBoxLayout;
  faderRow->setSpacing(6);
  // The fader gets a binding to the stored trim, which is why syncSetting only asks it to repaint
  // and never passes it a value.
  trim_ = new VFader(bind(store, speaker, &SpeakerSetting::trimDb), -40, 12, 0, colour, 0.5);
  trim_->setFixedWidth(44);
  trim_->setMinimumHeight(170);
  // -200 is also the level syncMeter sets when there is no audio system.
  meter_ = new VMeter(-200, 6);
  meter_->setMinimumHeight(170);
  meter_->setBackdrop(Theme::panel);  // the strip's own fill
  faderRow->addStretch();
  faderRow->addWidget(trim_);
  faderRow->addWidget(meter_);
  faderRow->addStretch();
  // The only item of the stack added with a stretch factor, so extra height of the strip goes to
  // the fader and the meter.
  stack->addLayout(faderRow, 1);

  trimText_ = Labels::make(QString(), Theme::mono(), Theme::dim);
  trimText_->setAlignment(Qt::AlignCenter);
  centred(trimText_);

  auto* delayBox = new QWidget;
  auto* delayStack = new QVBoxLayout(delayBox);
  delayStack->setContentsMargins(0, 0, 0, 0);
  delayStack->setSpacing(2);
  delayStack->addWidget(new SectionLabel(QStringLiteral("Retardo · fase"), Theme::faint), 0,
                        Qt::AlignHCenter);
  auto* delayRow = new QHBoxLayout;
  delayRow->setSpacing(4);
  ScrubNumber::Spec delaySpec;
  delaySpec.lower = 0;
  delaySpec.upper = 50;
  delaySpec.step = 0.1;
  delaySpec.format = "%.1f";
  delaySpec.unit = QStringLiteral("ms");
  delaySpec.defaultValue = 0;
  delaySpec.sensitivity = 0.05;
  delaySpec.width = 60;
  delay_ = new ScrubNumber(bind(store, speaker, &SpeakerSetting::delayMs), delaySpec);
  polarity_ = new StripButton(QStringLiteral("Ø"), QString(), false, Theme::height);
  polarity_->setToolTip(QStringLiteral("Invertir la polaridad (fase 180°)"));
  delayRow->addWidget(delay_);
  delayRow->addWidget(polarity_);
  delayStack->addLayout(delayRow);
  centred(delayBox);

  auto* buttons = new QWidget;
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(4);
  mute_ = new StripButton(QStringLiteral("M"), QString(), false, Theme::danger);
  mute_->setToolTip(QStringLiteral("Silenciar este altavoz"));
  solo_ = new StripButton(QStringLiteral("S"), QString(), false, Theme::warn);
  solo_->setToolTip(QStringLiteral("Solo: escuchar solo este altavoz (se pueden combinar varios)"));
  test_ = new StripButton(QString(), QStringLiteral("waveform"), false, Theme::accent);
  test_->setToolTip(QStringLiteral("Ruido rosa de prueba (pasa por la EQ y el nivel)"));
  buttonRow->addWidget(mute_);
  buttonRow->addWidget(solo_);
  buttonRow->addWidget(test_);
  centred(buttons);

  // Toggles read the stored value at the click and write its negation.
  const auto invert = store.binding(speaker, &SpeakerSetting::invert);
  // The handler does not switch the button itself; its lit state follows from the store through
  // syncSetting. The binding is captured by value because the constructor's local is gone when the
  // click comes.
  connect(polarity_, &QAbstractButton::clicked, this, [invert] { invert.set(!invert.get()); });
  const auto mute = store.binding(speaker, &SpeakerSetting::mute);
  connect(mute_, &QAbstractButton::clicked, this, [mute] { mute.set(!mute.get()); });
  // Solo lives in the audio system, not in the speaker's setting. The whole set is read, changed
  // for this speaker and written back, so the solos of other strips survive.
  connect(solo_, &QAbstractButton::clicked, this, [this] {
    if (shared_.audio) shared_.audio->setSoloed(Look::toggledSolo(shared_.audio->soloed(), speaker_));
  });
  connect(test_, &QAbstractButton::clicked, this, [this] { clickTest(); });

  // With the strip as context object, Qt drops these connections when the strip is destroyed, so
  // no handler runs on a dead widget.
  connect(&store, &SpeakerStore::configChanged, this, [this] { syncSetting(); });
  if (shared_.devices)
    connect(shared_.devices, &HandoffController::devicesChanged, this, [this] { syncChannel(); });
  if (shared_.audio) {
    connect(shared_.audio, &AudioSystem::soloedChanged, this, [this] { syncSolo(); });
    connect(shared_.audio, &AudioSystem::testChannelChanged, this, [this] { syncTest(); });
    followWhileShown(this, shared_.audio, &AudioSystem::statsChanged, [this] { syncMeter(); });
  }
  // Signals report only later changes, so the first values are fetched here. The first syncSetting
  // also runs the channel, test and meter syncs, which leaves only solo to be read.
  syncSetting();
  syncSolo();
}

SpeakerSetting ChannelStripView::setting() const {
  return Look::settingOf(shared_.speakers->config(), speaker_);
}

// Without a device controller the device list counts as empty; the label then shows "—" and the
// menu offers only "Sin asignar".
std::vector<QString> ChannelStripView::channelNames() const {
  static const std::vector<AudioDevice> none;
  return Look::channelNames(shared_.speakers->config(), shared_.devices ? shared_.devices->devices() : none);
}

// Before the first sync there is no setting, and the strip is outlined as not muted.
QColor ChannelStripView::outline() const { return Look::outlineColor(shown_ && shown_->mute); }

// Updates only the widgets whose values changed since the last configuration.
void ChannelStripView::syncSetting() {
  const SpeakerSetting now = setting();
  // The first pass has to fill every widget. A setting equal to the defaults would otherwise show
  // no difference, and the trim label would stay blank.
  const bool first = !shown_;
  const SpeakerSetting before = first ? SpeakerSetting{} : *shown_;
  // Replaced before the calls below, since syncChannel, syncTest and syncMeter take the channel
  // from it; the old value lives on in before for the comparisons.
  shown_ = now;
  // Another interface with the same layout keeps the strips but names its channels its own way.
  const auto& config = shared_.speakers->config();
  const QString device = config ? config->deviceUID : QString();
  const bool deviceChanged = device != shownDevice_;
  shownDevice_ = device;
  // Three displays depend on the channel. Going from 3 to 5 turns "OUT 3" into "OUT 5", lights the
  // test button only if the noise is on 5, and makes the meter read channel 5 at once, without
  // waiting for the next statsChanged.
  if (first || deviceChanged || now.channel != before.channel) {
    syncChannel();
    syncTest();
    syncMeter();
  }
  // A switched-off equaliser is drawn without its bands, which stay untouched in the store.
  // Switched on with every band disabled, it still receives the bands but counts as inactive and
  // is drawn faint.
  if (first || now.eqEnabled != before.eqEnabled || now.eq != before.eq)
    eq_->setCurve(now.eqEnabled ? now.eq : std::vector<EQBand>{}, Look::eqActive(now));
  if (first || now.plugins != before.plugins) slots_->setSlots(now.plugins);
  // The fader and the delay field read through their bindings and need only a repaint; the label
  // holds its own text and colour and must be given both.
  if (first || now.trimDb != before.trimDb) {
    trim_->update();
    Labels::setText(*trimText_, Look::trimText(now.trimDb));
    Labels::setColor(*trimText_, Look::trimColor(now.trimDb));
  }
  if (first || now.delayMs != before.delayMs) delay_->update();
  polarity_->setOn(now.invert);
  mute_->setOn(now.mute);
  // Mute is the one setting the strip's own painting depends on, through the outline, so other
  // changes do not repaint the whole strip.
  if (first || now.mute != before.mute) update();
}

void ChannelStripView::syncChannel() {
  // 0 stands for unassigned, here and in the syncs below, as long as no setting has been shown.
  const int channel = shown_ ? shown_->channel : 0;
  channel_->setLines(Look::channelTitle(channel), Look::channelTitleColor(channel),
                     Look::channelName(channel, channelNames()));
}

void ChannelStripView::syncSolo() {
  solo_->setOn(shared_.audio && shared_.audio->soloed().count(speaker_) > 0);
}

void ChannelStripView::syncTest() {
  const int channel = shown_ ? shown_->channel : 0;
  test_->setOn(shared_.audio && Look::testLit(channel, shared_.audio->testChannel()));
}

void ChannelStripView::syncMeter() {
  const int channel = shown_ ? shown_->channel : 0;
  meter_->setDb(shared_.audio ? shared_.audio->peakDb(channel) : -200.0);
}

void ChannelStripView::clickTest() {
  if (!shared_.audio) return;
  // Read from the store and not from shown_, so the click acts on the channel stored at that
  // moment.
  const int channel = setting().channel;
  switch (Look::testAction(channel, shared_.audio->testChannel())) {
    case Look::TestAction::stop: shared_.audio->stopTest(); break;
    case Look::TestAction::play: shared_.audio->playTest(channel); break;
    case Look::TestAction::none: break;
  }
}

QMenu* ChannelStripView::channelMenu() {
  // An open menu is returned as it is, because rebuilding it would delete the entries the user is
  // choosing from.
  if (menu_->isVisible()) return menu_;
  // clear() deletes the actions the menu owns and their connections with them, so entries do not
  // pile up from one opening to the next.
  menu_->clear();
  // Writes only to the store; the label changes when configChanged comes back. The helper is
  // copied into each action's handler, as it has to outlive this call.
  const auto write = [this](int channel) { shared_.speakers->binding(speaker_, &SpeakerSetting::channel).set(channel); };
  connect(menu_->addAction(QStringLiteral("Sin asignar")), &QAction::triggered, this, [write] { write(0); });
  menu_->addSeparator();
  for (const auto& item : Look::channelItems(channelNames())) {
    // Copied out because item refers into a temporary list that is gone by the time an action is
    // triggered.
    const int channel = item.channel;
    connect(menu_->addAction(item.title), &QAction::triggered, this, [write, channel] { write(channel); });
  }
  return menu_;
}

void ChannelStripView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  // The meter's backdrop is set to this same colour in the constructor, so the two have to change
  // together.
  Paint::fillContinuous(p, box, 10, Theme::panel);
  Paint::outlineContinuous(p, box, 10, outline());
}

}  // namespace ambio
