/*
 * Builds the master column and ties it to the AudioSystem in both directions. A click, a fader
 * move or a shortcut only writes to the AudioSystem; its change signals then run the sync
 * functions, which read the values back and redraw the controls. A change made elsewhere therefore
 * shows up the same way as one made here. The constructor creates the widgets first, then the
 * connections, and last runs the syncs once, because the buttons and the readout start without a
 * face or text.
 */
#include "shell/console/MasterStripView.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "audio/AudioSystem.h"
#include "shell/console/ConsoleButton.h"
#include "shell/console/MasterStripLook.h"
#include "shell/kit/Labels.h"
#include "shell/kit/LevelMeter.h"
#include "shell/kit/Paint.h"
#include "shell/kit/SectionLabel.h"
#include "shell/kit/Theme.h"
#include "shell/kit/VFader.h"
#include "shell/kit/WhileShown.h"

namespace ambio {

namespace {

using Weight = Theme::Weight;

// The white rule at the top, 3 px high and inset 10 px at both sides.
class TopLine : public QWidget {
 public:
  TopLine() { setFixedHeight(3); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Paint::capsule(QRectF(10, 0, width() - 20, 3)), Theme::text);
  }
};

// BYPASS opens its options on a right click.
class BypassButton : public ConsoleButton {
 public:
  // The button asks the strip for its menu, so the strip must outlive it. The layout makes the
  // strip its parent, which ensures that.
  BypassButton(MasterStripView* strip)
      : ConsoleButton({78, 22}, 5, Theme::systemFont(10, Weight::heavy, 0.5)), strip_(strip) {}

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    QMenu* menu = strip_->bypassMenu(this);
    // popup() returns at once while the menu stays open, so the menu can't live on the stack. It
    // deletes itself on closing; otherwise each right click would leave one more menu under the
    // button.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
  }

 private:
  MasterStripView* strip_;
};

// Shared by BYPASS and DIM. When on, the fill and the border both take the warning colour and the
// text turns black; when off, the text is dim on the raised fill.
ConsoleButton::Face toggleFace(const QString& text, bool on) {
  return {text, on ? QColor(Qt::black) : Theme::dim, on ? Theme::warn : Theme::raised,
          on ? Theme::warn : Theme::stroke};
}

}  // namespace

MasterStripView::MasterStripView(AudioSystem& audio, QWidget* parent)
    : QWidget(parent), audio_(audio) {
  setObjectName(QStringLiteral("MASTER"));
  setFixedWidth(stripWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 10, 0, 10);
  stack->setSpacing(8);

  stack->addWidget(new TopLine);
  auto* title = Labels::make(QStringLiteral("MASTER"), Theme::systemFont(13, Weight::heavy, 1.2), Theme::text);
  title->setAlignment(Qt::AlignCenter);
  stack->addWidget(title, 0, Qt::AlignHCenter);
  auto* subtitle = Labels::make(QStringLiteral("Volumen general"), Theme::systemFont(9, Weight::medium), Theme::dim);
  subtitle->setAlignment(Qt::AlignCenter);
  subtitle->setFixedHeight(24);
  stack->addWidget(subtitle, 0, Qt::AlignHCenter);

  auto* faderRow = new QHBoxLayout;
  faderRow->setSpacing(6);
  // The fader gets a getter and a setter instead of a number, so the volume has one home, the
  // AudioSystem. Both lambdas refer to the AudioSystem itself and not to this strip.
  Binding<double> volume{[&a = audio_] { return a.volumeDb(); },
                         [&a = audio_](const double& v) { a.setVolumeDb(v); }};
  // The -60 here matches the limit at which MasterStripLook::readout changes to "−∞ dB"; change
  // the two together.
  fader_ = new VFader(volume, -60, 0, -20, Theme::text, 0.5);
  fader_->setFixedWidth(44);
  fader_->setMinimumHeight(170);
  // The same -200 that masterPeakDb returns while muted or without channels.
  meter_ = new VMeter(-200, 8);
  meter_->setMinimumHeight(170);
  meter_->setBackdrop(Theme::raised);  // the strip's own fill
  faderRow->addStretch();
  faderRow->addWidget(fader_);
  faderRow->addWidget(meter_);
  faderRow->addStretch();
  // Stretch 1 gives the spare height of the strip to this row; the other rows are added with
  // stretch 0.
  stack->addLayout(faderRow, 1);

  readout_ = Labels::make(QString(), Theme::mono(), Theme::text);
  readout_->setAlignment(Qt::AlignCenter);
  stack->addWidget(readout_, 0, Qt::AlignHCenter);

  auto* listenGroup = new QWidget;
  // The tooltip sits on the group, since Qt hands a tooltip request to the parent when the child
  // has no text of its own. One call thus covers the caption and the buttons.
  listenGroup->setToolTip(MasterStripLook::listenToolTip);
  auto* listenStack = new QVBoxLayout(listenGroup);
  listenStack->setContentsMargins(0, 0, 0, 0);
  listenStack->setSpacing(3);
  // The caption is wider than the strip on one line: it wraps, as a text in a narrow frame does.
  auto* caption = new SectionLabel(QStringLiteral("Escuchar como"), Theme::faint);
  if (caption->sizeHint().width() > stripWidth) {
    // The caption has no parent and is in no layout yet, so it has to be deleted by hand before
    // the wrapped label replaces it.
    delete caption;
    auto* wrapped = Labels::make(QStringLiteral("Escuchar como").toUpper(), SectionLabel::captionFont(), Theme::faint);
    wrapped->setAlignment(Qt::AlignCenter);
    wrapped->setWordWrap(true);
    // Word wrap needs a definite width to break at, and the label's height follows from it.
    wrapped->setFixedWidth(stripWidth);
    listenStack->addWidget(wrapped, 0, Qt::AlignHCenter);
  } else {
    listenStack->addWidget(caption, 0, Qt::AlignHCenter);
  }
  for (ListenAs mode : kAllListenAs) {
    auto* button = new ConsoleButton({78, 17}, 4, Theme::systemFont(9, Weight::bold));
    connect(button, &QAbstractButton::clicked, this, [this, mode] { audio_.setListenAs(mode); });
    // The mode's enum value is the array index, here, in syncListen and in listenButton(). The
    // array has five places, so each mode's value must lie between 0 and 4.
    listen_[static_cast<int>(mode)] = button;
    listenStack->addWidget(button, 0, Qt::AlignHCenter);
  }
  stack->addWidget(listenGroup, 0, Qt::AlignHCenter);

  bypass_ = new BypassButton(this);
  // The handler leaves the face alone: bypassChanged brings the new state back through syncBypass.
  connect(bypass_, &QAbstractButton::clicked, this, [this] { toggleBypass(); });
  stack->addWidget(bypass_, 0, Qt::AlignHCenter);

  dim_ = new ConsoleButton({78, 22}, 5, Theme::systemFont(10, Weight::heavy, 0.5));
  dim_->setToolTip(MasterStripLook::dimToolTip);
  connect(dim_, &QAbstractButton::clicked, this, [this] { audio_.setDim(!audio_.dim()); });
  stack->addWidget(dim_, 0, Qt::AlignHCenter);

  mute_ = new ConsoleButton({78, 28}, 5, Theme::systemFont(11, Weight::heavy, 1), 5);
  mute_->setToolTip(MasterStripLook::muteToolTip);
  connect(mute_, &QAbstractButton::clicked, this, [this] { toggleMute(); });
  stack->addWidget(mute_, 0, Qt::AlignHCenter);

  // Shortcuts call the action at once: a button's own shortcut clicks it after a delay, and two
  // quick presses would not toggle twice.
  bypassKey_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), this);
  // The key works wherever the focus is inside the window, not just on this strip. On macOS Qt
  // maps Qt::CTRL to the Command key, which is why the tooltips say ⇧⌘.
  bypassKey_->setContext(Qt::WindowShortcut);
  connect(bypassKey_, &QShortcut::activated, this, [this] { toggleBypass(); });
  muteKey_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), this);
  muteKey_->setContext(Qt::WindowShortcut);
  connect(muteKey_, &QShortcut::activated, this, [this] { toggleMute(); });

  connect(&audio_, &AudioSystem::volumeDbChanged, this, [this] { syncVolume(); });
  connect(&audio_, &AudioSystem::mutedChanged, this, [this] { syncMuted(); });
  // The channel peaks arrive with statsChanged, which is followed through followWhileShown instead
  // of a plain connect like the other signals.
  followWhileShown(this, &audio_, &AudioSystem::statsChanged, [this] { syncMeter(); });
  connect(&audio_, &AudioSystem::listenAsChanged, this, [this] { syncListen(); });
  connect(&audio_, &AudioSystem::bypassChanged, this, [this] { syncBypass(); });
  // Matching alters only the tooltip of BYPASS, but syncBypass sets the face and the tooltip
  // together, so both signals lead there.
  connect(&audio_, &AudioSystem::bypassMatchedChanged, this, [this] { syncBypass(); });
  connect(&audio_, &AudioSystem::dimChanged, this, [this] { syncDim(); });
  // No signal has fired yet, so the first state is read here. The meter needs no call of its own
  // because syncMuted ends in syncMeter.
  syncVolume();
  syncMuted();
  syncListen();
  syncBypass();
  syncDim();
}

// Both toggles negate the AudioSystem's current value, not a copy, so two quick presses give on
// and then off again.
void MasterStripView::toggleBypass() { audio_.setBypass(!audio_.bypass()); }
void MasterStripView::toggleMute() { audio_.setMuted(!audio_.muted()); }

// The menu belongs to `parent`. A caller that wants it gone earlier, as BypassButton does, sets
// WA_DeleteOnClose itself.
QMenu* MasterStripView::bypassMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  QAction* match = menu->addAction(MasterStripLook::matchText);
  match->setCheckable(true);
  // Set before the connection below, so that showing the present state does not write it back to
  // the AudioSystem.
  match->setChecked(audio_.bypassMatched());
  connect(match, &QAction::toggled, this, [this](bool on) { audio_.setBypassMatched(on); });
  return menu;
}

QColor MasterStripView::outline() const { return MasterStripLook::outlineColor(audio_.muted()); }

void MasterStripView::syncVolume() {
  // A repaint is enough for the fader, because it was given a binding to the volume and not a
  // value to keep.
  fader_->update();
  Labels::setText(*readout_, MasterStripLook::readout(audio_.volumeDb()));
}

void MasterStripView::syncMuted() {
  const bool muted = audio_.muted();
  mute_->setFace({MasterStripLook::muteText(muted), muted ? QColor(Qt::black) : Theme::dim,
                  muted ? Theme::danger : Theme::raised, muted ? Theme::danger : Theme::stroke,
                  muted ? Theme::withOpacity(Theme::danger, 0.6) : QColor(Qt::transparent)});
  // masterPeakDb depends on the mute flag too, so the meter drops to -200 at once instead of at
  // the next statistics.
  syncMeter();
  // The outline is painted by the strip itself, in paintEvent, so a new button face alone would
  // leave the old outline colour on screen.
  update();
}

void MasterStripView::syncMeter() {
  // Channel peaks of -12 and -3.5 dB show as -3.5; while muted the same peaks show as -200.
  meter_->setDb(MasterStripLook::masterPeakDb(audio_.stats().channelPeaksDb, audio_.muted()));
}

void MasterStripView::syncListen() {
  const ListenAs current = audio_.listenAs();
  // All the buttons are redrawn, since a change of mode touches two of them: the one left and the
  // one chosen.
  for (ListenAs mode : kAllListenAs) {
    const bool selected = mode == current;
    listen_[static_cast<int>(mode)]->setFace({MasterStripLook::listenText(mode),
                                              selected ? QColor(Qt::black) : Theme::dim,
                                              MasterStripLook::listenFill(mode, current),
                                              Theme::stroke});
  }
}

void MasterStripView::syncBypass() {
  bypass_->setFace(toggleFace(QStringLiteral("BYPASS"), audio_.bypass()));
  bypass_->setToolTip(MasterStripLook::bypassToolTip(audio_.bypassMatched()));
}

void MasterStripView::syncDim() { dim_->setFace(toggleFace(MasterStripLook::dimText, audio_.dim())); }

void MasterStripView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  Paint::fillContinuous(p, box, 10, Theme::raised);
  // The outline colour is worked out from the mute flag at each paint, so nothing has to be stored
  // for it.
  Paint::outlineContinuous(p, box, 10, outline());
}

}  // namespace ambio
