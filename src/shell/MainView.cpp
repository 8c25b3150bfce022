/*
 * Builds the main window's content: a header, a work area showing either the placeholder or the
 * console, and a footer. The speaker store's configChanged signal leads to followConfig, which
 * picks the page and rebuilds the channel strips when the layout differs. Folding the room keeps
 * the outgoing and the incoming widget together in roomHost_ until the animation ends. Each sheet
 * follows a piece of state: its setter stores the value, emits a signal and opens or closes the
 * sheet, and a sheet that is closed resets the state through that same setter.
 */
#include "shell/MainView.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "audio/AudioSystem.h"
#include "audio/Snapshot.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/time/Clock.h"
#include "platform/time/ClockTimer.h"
#include "shell/console/ChannelStripView.h"
#include "shell/console/CollapsedRoomTab.h"
#include "shell/console/MasterStripView.h"
#include "shell/console/StripScrollArea.h"
#include "shell/sheets/PluginPickerView.h"
#include "shell/sheets/ProfileMenu.h"
#include "shell/console/FooterBar.h"
#include "shell/console/HeaderBar.h"
#include "shell/console/MapPanel.h"
#include "shell/console/MenuLabel.h"
#include "shell/sheets/EQEditorView.h"
#include "shell/EmptySetup.h"
#include "shell/sheets/SetupView.h"
#include "shell/kit/ScrollIndicator.h"
#include "shell/kit/Theme.h"

namespace ambio {

using platform::Clock;
using platform::UserDefaults;

namespace {

// The 1-px rule between the strips and the master strip, 20 px shorter at both ends.
class Divider : public QWidget {
 public:
  Divider() { setFixedWidth(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Below 40 px of height nothing is drawn, instead of a rectangle with negative height.
    p.fillRect(QRectF(0, 20, 1, std::max(0, height() - 40)), Theme::stroke);
  }
};

// Holds the room panel or its tab, placed by hand so that both can slide while the fold
// animates; it tells its owner when its height changes.
class RoomHost : public QWidget {
 public:
  std::function<void()> onResize;

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (onResize) onResize();
  }
};

// Holds the row of strips while it is laid out without scrolling (the screenshot harness). The
// row keeps at least its own width from the leading edge, and what the window has no room for is
// cut at the trailing edge, as the scroll view shows the row before any scrolling. Given less
// than the row's minimum, a box layout would instead slide the fixed-width strips over each other.
class StripClip : public QWidget {
 public:
  void hold(QWidget* row) {
    row_ = row;
    // setParent() hides the row, so it is shown again below, once it has its place.
    row->setParent(this);
    place();
    row->show();
    updateGeometry();
  }

  QSize sizeHint() const override { return row_ ? row_->sizeHint() : QSize(0, 0); }
  // A minimum width of 0 lets the window become narrower than the row, and this widget then clips
  // the rest. The height still counts, so the strips are not cut at the bottom.
  QSize minimumSizeHint() const override { return {0, row_ ? row_->minimumSizeHint().height() : 0}; }

 protected:
  // The row's strips changed: its size hints did too.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) {
      updateGeometry();
      place();
    }
    return QWidget::event(event);
  }
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  void place() {
    // row_ still points at the row after the scroll area has taken it back; the parent check keeps
    // a late resize here from moving it inside its new parent.
    if (row_ && row_->parentWidget() == this)
      row_->setGeometry(0, 0, std::max(width(), row_->minimumSizeHint().width()), height());
  }

  QPointer<QWidget> row_;
};

// The platform's ease-in-out timing curve.
QEasingCurve easeInOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

// The folded tab keeps its own width; the room panel is 300 px wide.
int roomWidth(const QWidget* room) {
  if (!room) return 0;
  if (qobject_cast<const CollapsedRoomTab*>(room)) return room->sizeHint().width();
  return MainView::roomPanelWidth;
}

void setOpacity(QWidget* widget, double opacity) {
  if (!widget) return;
  // At full opacity the effect is removed, not set to 1, so a room at rest paints directly and not
  // through an offscreen copy. setGraphicsEffect() deletes the effect it replaces.
  if (opacity >= 1) {
    widget->setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

}  // namespace

MainView::MainView(SharedObjects shared, QWidget* parent) : QWidget(parent), shared_(shared) {
  setAutoFillBackground(true);
  // Child widgets inherit these colours unless they set their own.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Theme::bg);
  pal.setColor(QPalette::WindowText, Theme::text);
  pal.setColor(QPalette::Highlight, Theme::accent);
  setPalette(pal);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(14, 14, 14, 14);
  stack->setSpacing(12);
  header_ = new HeaderBar(shared_);
  connect(header_, &HeaderBar::showCalibrationRequested, this, [this] { setShowCalibration(true); });
  connect(header_, &HeaderBar::showSetupRequested, this, [this] { setShowSetup(true); });
  auto* calibrations = new ProfileMenu(shared_, [](const QString& caption, const QString& value) -> QWidget* {
    return HeaderBar::menuLabel(caption, value, HeaderBar::menuValueWidth);
  });
  calibrations->setDeviceSource([header = header_] { return header->currentDevice(); });
  header_->setCalibrationsMenu(calibrations);
  stack->addWidget(header_);
  auto* work = new QWidget;
  workArea_ = new QStackedLayout(work);
  empty_ = new EmptySetup;
  workArea_->addWidget(empty_);
  console_ = buildConsole();
  workArea_->addWidget(console_);
  stack->addWidget(work, 1);
  footer_ = new FooterBar(shared_);
  stack->addWidget(footer_);

  roomAnimation_ = new QVariantAnimation(this);
  roomAnimation_->setStartValue(0.0);
  roomAnimation_->setEndValue(1.0);
  roomAnimation_->setEasingCurve(easeInOut());
  connect(roomAnimation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { placeRoom(v.toDouble()); });
  connect(roomAnimation_, &QVariantAnimation::finished, this, [this] { finishRoomToggle(); });

  if (shared_.speakers) {
    connect(shared_.speakers, &SpeakerStore::configChanged, this, [this] { followConfig(); });
  }
  // The signal only reports later changes, so the configuration that already exists is applied
  // here.
  followConfig();
}

MainView::~MainView() = default;

QWidget* MainView::buildConsole() {
  auto* console = new QWidget;
  auto* row = new QHBoxLayout(console);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);

  auto* host = new RoomHost;
  // A resize in the middle of a fold keeps the fold's progress and only takes the new height; at
  // rest the room stands at its end position, 1.0. The animation is created after the console,
  // hence the null check.
  host->onResize = [this] { placeRoom(roomAnimation_ && roomAnimation_->state() ==
                                              QAbstractAnimation::Running
                                          ? roomAnimation_->currentValue().toDouble()
                                          : 1.0); };
  host->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  roomHost_ = host;
  room_ = makeRoom(roomCollapsed());
  room_->setParent(roomHost_);
  roomHost_->setFixedWidth(roomWidth(room_));
  row->addWidget(roomHost_);

  stripsAndMaster_ = new QHBoxLayout;
  stripsAndMaster_->setSpacing(8);
  stripRow_ = new QWidget;
  stripLayout_ = new QHBoxLayout(stripRow_);
  stripLayout_->setContentsMargins(0, 0, 0, 6);
  stripLayout_->setSpacing(8);
  stripLayout_->setAlignment(Qt::AlignLeft);  // strips take the full height
  stripScroll_ = new StripScrollArea;
  stripScroll_->setFrameShape(QFrame::NoFrame);
  stripScroll_->setWidgetResizable(true);
  stripScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScrollIndicator::apply(*stripScroll_, Qt::Horizontal);
  stripScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stripScroll_->setWidget(stripRow_);
  stripScroll_->viewport()->setAutoFillBackground(false);
  // Comes after setWidget(), which turns background filling on for the widget it receives.
  stripRow_->setAutoFillBackground(false);
  stripsAndMaster_->addWidget(stripScroll_, 1);
  stripClip_ = new StripClip;
  // Outside any layout for now, so it needs the console as parent: that gives it an owner and
  // keeps it from being a window of its own.
  stripClip_->setParent(console);
  stripClip_->hide();
  stripsAndMaster_->addWidget(new Divider);
  if (shared_.audio) {
    auto* masterPlace = new QWidget;
    auto* masterPad = new QVBoxLayout(masterPlace);
    masterPad->setContentsMargins(0, 0, 0, 6);
    master_ = new MasterStripView(*shared_.audio);
    masterPad->addWidget(master_);
    stripsAndMaster_->addWidget(masterPlace);
  }
  row->addLayout(stripsAndMaster_, 1);

  auto* fold = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), console);
  fold->setContext(Qt::WindowShortcut);
  connect(fold, &QShortcut::activated, this, [this] { toggleRoom(); });
  return console;
}

void MainView::setScrollStrips(bool scroll) {
  if (scroll == scrollStrips_) return;
  scrollStrips_ = scroll;
  QWidget* leaving = scroll ? static_cast<QWidget*>(stripClip_) : stripScroll_;
  QWidget* coming = scroll ? static_cast<QWidget*>(stripScroll_) : stripClip_;
  // Taken before the removal, so that the incoming widget lands in the same place, ahead of the
  // divider and the master strip.
  const int index = stripsAndMaster_->indexOf(leaving);
  stripsAndMaster_->removeWidget(leaving);
  leaving->hide();
  if (scroll) {
    stripScroll_->setWidget(stripRow_);
  } else {
    // takeWidget() hands the row over without deleting it, and hold() gives it its new parent. The
    // strips and their state survive the switch in both directions.
    stripScroll_->takeWidget();
    static_cast<StripClip*>(stripClip_)->hold(stripRow_);
  }
  stripsAndMaster_->insertWidget(index, coming, 1);
  coming->show();
}

void MainView::followConfig() {
  // Without a store the method goes on as with an empty configuration, which shows the
  // placeholder.
  const std::optional<SpeakerConfig> none;
  const auto& config = shared_.speakers ? shared_.speakers->config() : none;
  workArea_->setCurrentWidget(config ? console_ : static_cast<QWidget*>(empty_));
  // When the configuration goes away the strips stay in the hidden console; if it returns with the
  // same layout they are shown again without a rebuild.
  const std::optional<SpeakerLayout> layout =
      config ? std::optional<SpeakerLayout>(config->layout) : std::nullopt;
  // Strips are rebuilt only when the layout changes: a drag on a strip writes the
  // configuration on every event and must keep its control.
  if (config && (!hasBuilt_ || layout != builtLayout_)) buildStrips(layout);
  if (auto* tab = collapsedTab()) tab->setLayoutText(config ? config->layout.rawValue() : QString());
}

void MainView::buildStrips(std::optional<SpeakerLayout> layout) {
  // takeAt() passes ownership of the layout item to the caller, hence the delete below. The item
  // does not own its widget, which is disposed of separately.
  while (QLayoutItem* item = stripLayout_->takeAt(0)) {
    if (QWidget* strip = item->widget()) {
      // deleteLater() waits for the event loop; until then the old strip would still be visible
      // among the new ones.
      strip->hide();
      strip->deleteLater();  // the change may come from inside one of its own handlers
    }
    delete item;
  }
  stripSpeakers_.clear();
  strips_.clear();
  if (layout) {
    for (Speaker speaker : layout->speakers()) {
      auto* strip = new ChannelStripView(
          speaker, shared_, [this](Speaker s) { setEqSpeaker(s); },
          [this](const PluginTarget& target) { setPluginTarget(target); });
      stripLayout_->addWidget(strip);
      // strips_ and stripSpeakers_ run in parallel: the same index means the same speaker, in the
      // order the layout lists them.
      strips_.push_back(strip);
      stripSpeakers_.push_back(speaker);
    }
  }
  builtLayout_ = layout;
  hasBuilt_ = true;
}

QWidget* MainView::makeRoom(bool collapsed) {
  if (collapsed) {
    auto* tab = new CollapsedRoomTab([this] { toggleRoom(); });
    const auto* store = shared_.speakers;
    // A tab made by a fold has missed the earlier configuration changes, and followConfig would
    // not fill in its text until the next one.
    if (store && store->config()) tab->setLayoutText(store->config()->layout.rawValue());
    return tab;
  }
  auto* room = new MapPanel(shared_, [this] { toggleRoom(); });
  room->setFixedWidth(roomPanelWidth);
  room->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  return room;
}

bool MainView::roomCollapsed() const {
  // With nothing stored yet the room starts unfolded.
  return UserDefaults::standard().boolValue(roomCollapsedKey).value_or(false);
}

void MainView::toggleRoom() {
  // A toggle during a fold completes that fold first, because roomLeaving_ has space for one
  // widget and overwriting it would leave the older one behind in the host. An animation stopped
  // before its end does not emit finished, so the clean-up is called by hand.
  if (roomAnimation_->state() == QAbstractAnimation::Running) {
    roomAnimation_->stop();
    finishRoomToggle();
  }
  const bool collapsed = !roomCollapsed();
  UserDefaults::standard().set(roomCollapsedKey, collapsed);
  // The old room is kept for the slide and deleted in finishRoomToggle, so the handler that asked
  // for the toggle does not lose its widget here.
  roomLeaving_ = room_;
  room_ = makeRoom(collapsed);
  room_->setParent(roomHost_);
  room_->show();
  // The length is host time turned into real time, so a faster Clock shortens the fold as well: at
  // scale 4, a fold of 0.2 s would take 50 ms. The lower bound keeps the duration above zero.
  roomAnimation_->setDuration(std::max(1, Clock::realMilliseconds(Clock::fromSeconds(toggleSeconds))));
  // Sets the first frame before the animation starts, so the new room, already shown, does not
  // appear at its default position.
  placeRoom(0);
  roomAnimation_->start();
}

bool MainView::roomAnimating() const {
  return roomAnimation_->state() == QAbstractAnimation::Running;
}

// Both widgets slide past the leading edge while the host's width moves from the old to the new.
// Halfway from a 40 px tab to the 300 px panel, the host is 170 px wide, the tab stands at x = -20
// and the panel at x = -150, each at half opacity. With no widget leaving, the room is put at x =
// 0, fully opaque, whatever the progress.
void MainView::placeRoom(double progress) {
  const int h = roomHost_->height();
  const int inW = roomWidth(room_);
  const int outW = roomWidth(roomLeaving_);
  if (roomLeaving_) {
    roomHost_->setFixedWidth(static_cast<int>(std::lround(outW + (inW - outW) * progress)));
    roomLeaving_->setGeometry(static_cast<int>(std::lround(-progress * outW)), 0, outW, h);
    setOpacity(roomLeaving_, 1 - progress);
  } else {
    roomHost_->setFixedWidth(inW);
  }
  if (room_) {
    room_->setGeometry(static_cast<int>(std::lround(-(1 - progress) * inW * (roomLeaving_ ? 1 : 0))),
                       0, inW, h);
    setOpacity(room_, roomLeaving_ ? progress : 1);
  }
}

void MainView::finishRoomToggle() {
  delete roomLeaving_;
  // Must be empty before placeRoom(1), which then takes its resting branch and removes the opacity
  // effect from the room.
  roomLeaving_ = nullptr;
  placeRoom(1);
}

// Null while the room is folded; collapsedTab() is null while it is not, so at most one of the two
// returns a widget.
MapPanel* MainView::mapPanel() const { return qobject_cast<MapPanel*>(room_.data()); }

CollapsedRoomTab* MainView::collapsedTab() const { return qobject_cast<CollapsedRoomTab*>(room_.data()); }

bool MainView::showsConsole() const { return workArea_->currentWidget() == console_; }

void MainView::setShowSetup(bool show) {
  // This check also ends the round trip: closing the sheet from here makes it emit finished, whose
  // handler calls this setter again with the value already stored.
  if (show == showSetup_) return;
  showSetup_ = show;
  emit showSetupChanged(show);
  presentSheets();
}

void MainView::setShowCalibration(bool show) {
  if (show == showCalibration_) return;
  showCalibration_ = show;
  emit showCalibrationChanged(show);
  presentCalibration();
}

// The calibration sheet, window-modal; closing it by any means clears the flag.
void MainView::presentCalibration() {
  if (showCalibration_ && !calibrationSheet_ && calibrationFactory_) {
    calibrationSheet_ = calibrationFactory_(shared_, this);
    calibrationSheet_->setWindowModality(Qt::WindowModal);
    calibrationSheet_->setAttribute(Qt::WA_DeleteOnClose);
    connect(calibrationSheet_, &QDialog::finished, this, [this] {
      // Cleared before the setter runs, so that presentCalibration finds no sheet and does not
      // close it a second time.
      calibrationSheet_ = nullptr;
      setShowCalibration(false);
    });
    calibrationSheet_->open();
  } else if (!showCalibration_ && calibrationSheet_) {
    calibrationSheet_->close();
  }
}

void MainView::setEqSpeaker(std::optional<Speaker> speaker) {
  if (speaker == eqSpeaker_) return;
  eqSpeaker_ = speaker;
  emit eqSpeakerChanged();
  presentEqEditor();
}

// The equaliser editor of eqSpeaker, window-modal; closing it clears the speaker.
void MainView::presentEqEditor() {
  if (eqSheet_) {
    // Going straight from one speaker to another closes the old editor while eqSpeaker_ already
    // holds the new one. Without the disconnect, the old editor's finished signal would reset
    // eqSpeaker_ to none, and the new editor would not open.
    EQEditorView* leaving = eqSheet_;
    eqSheet_ = nullptr;
    leaving->disconnect(this);
    leaving->close();
  }
  if (!eqSpeaker_ || !shared_.speakers) return;
  eqSheet_ = EQEditorView::forStore(*shared_.speakers, *eqSpeaker_, this);
  eqSheet_->setAttribute(Qt::WA_DeleteOnClose);
  connect(eqSheet_, &QDialog::finished, this, [this] {
    // When the user closes the editor, the setter below comes back to presentEqEditor, which must
    // find neither a sheet to close nor a speaker to open one for.
    eqSheet_ = nullptr;
    setEqSpeaker(std::nullopt);
  });
  eqSheet_->open();
}

PluginPickerView* MainView::pluginPicker() const { return pluginSheet_; }

void MainView::setPluginTarget(std::optional<PluginTarget> target) {
  if (target == pluginTarget_) return;
  pluginTarget_ = target;
  emit pluginTargetChanged();
  presentPluginPicker();
}

// The plug-in picker for pluginTarget, one sheet per target identity; closing it clears the
// target. Its pick adds a slot, or replaces the target's slot.
void MainView::presentPluginPicker() {
  if (pluginSheet_) {
    // The same order as in presentEqEditor, for the same reason: the picker being replaced must
    // not clear the target that has just been set.
    PluginPickerView* leaving = pluginSheet_;
    pluginSheet_ = nullptr;
    leaving->disconnect(this);
    leaving->close();
  }
  if (!pluginTarget_ || !shared_.audio) return;
  // The pick handler keeps its own copy, so it acts on the target this sheet was opened for even
  // if pluginTarget_ has been changed or cleared by then. It holds the audio system as a plain
  // pointer, which must outlive the sheet.
  const PluginTarget target = *pluginTarget_;
  AudioSystem* audio = shared_.audio;
  auto onPick = [audio, target](const PluginCatalog::Item& item) {
    if (target.replacing)
      audio->rack().replacePlugin(*target.replacing, item, target.speaker);
    else
      audio->rack().addPlugin(item, target.speaker);
  };
  pluginSheet_ = new PluginPickerView(target.speaker, onPick, this);
  pluginSheet_->setWindowModality(Qt::WindowModal);
  pluginSheet_->setAttribute(Qt::WA_DeleteOnClose);
  connect(pluginSheet_, &QDialog::finished, this, [this] {
    pluginSheet_ = nullptr;
    setPluginTarget(std::nullopt);
  });
  pluginSheet_->open();
}

void MainView::presentSheets() {
  // The first-steps checklist, window-modal; closing it clears the request.
  if (showSetup_ && !setupSheet_) {
    setupSheet_ = new SetupView(shared_, false, SetupChecklist::stepCount, this);
    setupSheet_->setWindowModality(Qt::WindowModal);
    setupSheet_->setAttribute(Qt::WA_DeleteOnClose);
    connect(setupSheet_, &QDialog::finished, this, [this] {
      setupSheet_ = nullptr;
      setShowSetup(false);
    });
    setupSheet_->open();
  } else if (!showSetup_ && setupSheet_) {
    // The finished handler does the rest: it clears setupSheet_, and its call to the setter
    // returns at once because the flag is already false.
    setupSheet_->close();
  }
}

void MainView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A picture of the window is not a first launch: the user must still see the checklist.
  if (Snapshot::requested()) return;
  auto& defaults = UserDefaults::standard();
  if (defaults.boolValue(setupShownKey).value_or(false)) return;
  // Stored before the delay and not when the checklist opens, so that hiding and showing the
  // window in the meantime does not start a second timer.
  defaults.set(setupShownKey, true);
  // The view is the timer's context, so the request is dropped if the view is destroyed first.
  platform::ClockTimer::singleShot(Clock::fromSeconds(checklistDelaySeconds), this,
                                   [this] { setShowSetup(true); });
}

}  // namespace ambio
