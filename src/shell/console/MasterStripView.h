#pragma once
// The last strip of the console: master volume with the loudest channel's meter, the listen-as
// fold-down, BYPASS (level matching in its context menu), DIM and MUTE. Ctrl+Shift+B and
// Ctrl+Shift+M act on BYPASS and MUTE at once while the strip is shown. It keeps no state: it
// writes the coordinator's properties and redraws from them.
#include <QColor>
#include <QWidget>
#include <array>

#include "audio/model/ListenAs.h"

class QLabel;
class QMenu;
class QShortcut;

namespace ambio {

class AudioSystem;
class ConsoleButton;
class VFader;
class VMeter;

class MasterStripView : public QWidget {
  Q_OBJECT
 public:
  explicit MasterStripView(AudioSystem& audio, QWidget* parent = nullptr);

  static constexpr int stripWidth = 104;

  // The controls, for tests.
  VFader* fader() const { return fader_; }
  VMeter* meter() const { return meter_; }
  QLabel* readout() const { return readout_; }
  ConsoleButton* listenButton(ListenAs mode) const { return listen_[static_cast<int>(mode)]; }
  ConsoleButton* bypassButton() const { return bypass_; }
  ConsoleButton* dimButton() const { return dim_; }
  ConsoleButton* muteButton() const { return mute_; }
  QShortcut* bypassShortcut() const { return bypassKey_; }
  QShortcut* muteShortcut() const { return muteKey_; }
  QColor outline() const;
  // The BYPASS context menu, built anew at each right click.
  QMenu* bypassMenu(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void toggleBypass();
  void toggleMute();
  void syncVolume();
  void syncMuted();
  void syncMeter();
  void syncListen();
  void syncBypass();
  void syncDim();

  AudioSystem& audio_;
  VFader* fader_ = nullptr;
  VMeter* meter_ = nullptr;
  QLabel* readout_ = nullptr;
  std::array<ConsoleButton*, 5> listen_{};
  ConsoleButton* bypass_ = nullptr;
  ConsoleButton* dim_ = nullptr;
  ConsoleButton* mute_ = nullptr;
  QShortcut* bypassKey_ = nullptr;
  QShortcut* muteKey_ = nullptr;
};

}  // namespace ambio
