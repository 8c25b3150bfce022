#pragma once
// One speaker's strip on the console: colour bar, names, output-channel menu, equaliser button,
// plug-in slots, trim fader with the channel's meter, trim readout, delay and polarity, mute,
// solo and the pink-noise test. Setting fields are written through the store's bindings; solo
// and the test are the coordinator's. The strip keeps no model state: it observes the store,
// the coordinator and the device list and updates its widgets in place, so a configuration
// change never recreates a control (a drag in progress keeps going). Meters repaint at the
// statistics rate without relayout; the rest repaints only what changed.
#include <QAbstractButton>
#include <QPolygonF>
#include <functional>
#include <optional>
#include <vector>

#include "audio/eq/EQBand.h"
#include "audio/model/Speaker.h"
#include "audio/model/SpeakerSetting.h"
#include "shell/SharedObjects.h"
#include "shell/console/PluginTarget.h"

class QLabel;
class QMenu;

namespace ambio {

class PluginSlotsView;
class ScrubNumber;
class StripButton;
class VFader;
class VMeter;

// The output-channel label: "OUT n" (or "SIN SALIDA") over the channel's name, 84 × 30.
class ChannelMenuButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ChannelMenuButton(QWidget* parent = nullptr);
  void setLines(const QString& title, const QColor& titleColor, const QString& name);
  QString title() const { return title_; }
  QColor titleColor() const { return titleColor_; }
  QString name() const { return name_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString title_, name_;
  QColor titleColor_;
};

// The equaliser button: a compact response curve and "EQ" in a well, 84 × 40.
class EqButton : public QAbstractButton {
  Q_OBJECT
 public:
  EqButton(QColor speakerColor, QWidget* parent = nullptr);
  // The bands drawn (none while the equaliser is off) and whether it counts as active.
  void setCurve(std::vector<EQBand> bands, bool active);
  bool active() const { return active_; }
  const std::vector<EQBand>& bands() const { return bands_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuildCurve();

  QColor speakerColor_;
  std::vector<EQBand> bands_;
  bool active_ = false;
  bool shown_ = false;
  QPolygonF curve_;  // kept between repaints
};

class ChannelStripView : public QWidget {
  Q_OBJECT
 public:
  using OpenEq = std::function<void(Speaker)>;
  using PickPlugin = std::function<void(const PluginTarget&)>;

  // `shared.speakers` must be set; the coordinator and the device list may be absent (the
  // strip then shows no levels, names or test state).
  ChannelStripView(Speaker speaker, SharedObjects shared, OpenEq openEq, PickPlugin pickPlugin,
                   QWidget* parent = nullptr);

  static constexpr int stripWidth = 104;

  Speaker speaker() const { return speaker_; }
  QColor outline() const;

  // The controls, for tests and the benchmark.
  ChannelMenuButton* channelButton() const { return channel_; }
  // The output-channel menu, filled from the current device (not while it is open).
  QMenu* channelMenu();
  EqButton* eqButton() const { return eq_; }
  PluginSlotsView* slotsView() const { return slots_; }
  VFader* trimFader() const { return trim_; }
  VMeter* meter() const { return meter_; }
  QLabel* trimReadout() const { return trimText_; }
  ScrubNumber* delayField() const { return delay_; }
  StripButton* polarityButton() const { return polarity_; }
  StripButton* muteButton() const { return mute_; }
  StripButton* soloButton() const { return solo_; }
  StripButton* testButton() const { return test_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  SpeakerSetting setting() const;
  std::vector<QString> channelNames() const;
  void syncSetting();
  void syncChannel();
  void syncSolo();
  void syncTest();
  void syncMeter();
  void clickTest();

  Speaker speaker_;
  SharedObjects shared_;
  std::optional<SpeakerSetting> shown_;  // the setting the widgets show now
  QString shownDevice_;                   // the interface whose channel names they show

  ChannelMenuButton* channel_ = nullptr;
  QMenu* menu_ = nullptr;
  EqButton* eq_ = nullptr;
  PluginSlotsView* slots_ = nullptr;
  VFader* trim_ = nullptr;
  VMeter* meter_ = nullptr;
  QLabel* trimText_ = nullptr;
  ScrubNumber* delay_ = nullptr;
  StripButton* polarity_ = nullptr;
  StripButton* mute_ = nullptr;
  StripButton* solo_ = nullptr;
  StripButton* test_ = nullptr;
};

}  // namespace ambio
