#pragma once
// The top bar of the main window: logo, interface menu, the saved-calibrations menu's place,
// layout menu, the buttons that open the calibration wizard and the first-steps checklist, the
// bypass, output and capture pills, the mute button and the master volume readout.
//
// It shows the widest of three levels whose ideal width fits the width the window gives it,
// chosen again on every resize and whenever a text it measures changes (the calibrations
// menu's name included); its own size hint never decides the level.
#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>

#include "audio/devices/AudioDevice.h"
#include "audio/model/SpeakerLayout.h"
#include "shell/SharedObjects.h"
#include "shell/console/HeaderDecisions.h"

class QHBoxLayout;
class QLabel;
class QMenu;

namespace ambio {

class BrandLogo;
class MenuButton;
class MenuLabel;
class ProButton;
class StatusPill;
class SymbolButton;

class HeaderBar : public QWidget {
  Q_OBJECT
 public:
  explicit HeaderBar(SharedObjects shared, QWidget* parent = nullptr);

  // The face of the header's menus, also the saved-calibrations menu's.
  static MenuLabel* menuLabel(const QString& title, const QString& value, double maxWidth);
  static constexpr double menuValueWidth = 170;

  // Hosts the saved-calibrations menu between the interface and layout menus (the bar owns it).
  void setCalibrationsMenu(QWidget* menu);
  QWidget* calibrationsMenu() const { return calibrations_; }
  // The configured interface as listed now; none without a configuration or when unplugged.
  const std::optional<AudioDevice>& currentDevice() const { return currentDevice_; }

  int level() const { return level_; }
  // The bar's content width at a level for what the model shows now (paddings excluded).
  double idealWidth(int level) const;

  // Controls, for tests and the harness.
  MenuButton* deviceMenu() const { return deviceMenu_; }
  QMenu* deviceEntries() const { return deviceEntries_; }
  MenuButton* layoutMenu() const { return layoutMenu_; }
  QMenu* layoutEntries() const { return layoutEntries_; }
  ProButton* calibrateButton() const { return calibrate_; }
  ProButton* setupButton() const { return setup_; }
  QWidget* bypassPill() const { return bypassButton_; }
  StatusPill* bypassPillFace() const { return bypassPill_; }
  StatusPill* outputPill() const { return outputPill_; }
  StatusPill* capturePill() const { return capturePill_; }
  SymbolButton* muteButton() const { return mute_; }
  QLabel* volumeReadout() const { return volume_; }

  // Choosing a layout in the layout menu.
  void chooseLayout(SpeakerLayout layout);
  // Choosing an interface in the interface menu.
  void chooseDevice(const AudioDevice& device);
  // Refills the interface menu (done each time it opens).
  void fillDeviceMenu();

  static constexpr double padX = 16;
  static constexpr double padY = 10;
  static constexpr double dividerHeight = 26;
  static constexpr double logoHeight = 40;
  static constexpr int muteWidth = 28;
  static constexpr int muteHeight = 26;
  static constexpr int volumeWidth = 64;
  static constexpr int spacerMin = 8;

  static const QString calibrateToolTip;
  static const QString setupToolTip;
  static const QString bypassToolTip;
  static const QString muteToolTip;

 signals:
  void showCalibrationRequested();
  void showSetupRequested();
  void currentDeviceChanged();

 protected:
  bool event(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  // What the configuration and the device list give the ideal widths. The bar fits its level
  // again on their change only when one of these changed, so the configuration a fader drag
  // writes on every step measures no text. (Resizes, the listening state and the engine's
  // state fit it themselves.)
  struct FitInputs {
    QString device;
    QString layout;
    HeaderDecisions::CaptureLook capture;
    int calibrations = 0;  // the calibrations menu's width, 0 while it is absent or hidden
    friend bool operator==(const FitInputs&, const FitInputs&) = default;
  };
  FitInputs fitInputs() const;
  int calibrationsWidth() const;

  void followConfig();
  void followStats();
  void followListening();
  void fitLevel();
  void applyLevel(int level);

  SharedObjects shared_;
  int level_ = -1;
  std::optional<FitInputs> fitted_;
  std::optional<AudioDevice> currentDevice_;

  QHBoxLayout* row_ = nullptr;
  BrandLogo* logo_ = nullptr;
  MenuButton* deviceMenu_ = nullptr;
  QMenu* deviceEntries_ = nullptr;
  QWidget* calibrationsSlot_ = nullptr;
  QPointer<QWidget> calibrations_;
  MenuButton* layoutMenu_ = nullptr;
  QMenu* layoutEntries_ = nullptr;
  ProButton* calibrate_ = nullptr;
  ProButton* setup_ = nullptr;
  QWidget* bypassButton_ = nullptr;
  StatusPill* bypassPill_ = nullptr;
  StatusPill* outputPill_ = nullptr;
  StatusPill* capturePill_ = nullptr;
  SymbolButton* mute_ = nullptr;
  QLabel* volume_ = nullptr;
};

}  // namespace ambio
