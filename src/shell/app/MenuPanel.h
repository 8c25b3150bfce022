#pragma once
// The panel of the menu-bar item: the master volume with its readout, mute, dim and bypass,
// the interface and the active calibration, the login item, the update check, opening the main
// window and quitting. It keeps no state of its own: it shows the shared objects as they are
// and every control calls one of their operations.
//
// Main thread only.
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "audio/devices/AudioDevice.h"
#include "audio/model/SpeakerConfig.h"
#include "shell/SharedObjects.h"
#include "shell/kit/Theme.h"

class QComboBox;
class QLabel;
class QSlider;
class QAbstractButton;

namespace ambio {

class ProButton;
class ToggleSwitch;
class Updates;

class MenuPanel : public QWidget {
  Q_OBJECT
 public:
  // What the panel asks of the application.
  struct Actions {
    std::function<void()> openMainWindow;  // shows the window "main" and brings it to the front
    std::function<void()> quit;            // ends the application as its menu does
  };

  MenuPanel(SharedObjects shared, Updates* updates, Actions actions, QWidget* parent = nullptr);
  ~MenuPanel() override;

  // Interfaces offered: output devices, in the list's order, with two or more output channels
  // and either a saved configuration or the current configuration's UID.
  static std::vector<AudioDevice> interfaces(const std::vector<AudioDevice>& outputDevices,
                                             const std::function<bool(const QString& uid)>& hasSaved,
                                             const std::optional<SpeakerConfig>& current);
  std::vector<AudioDevice> interfaces() const;
  // "−∞" at or below -60 dB, else "%.1f dB".
  static QString volumeText(double volumeDb);

  static constexpr int panelWidth = 300;
  // The 1-px outline along the panel's edge.
  static inline const QColor edgeColor = Theme::strokeStrong;
  static constexpr double volumeFloorDb = -60;
  // The slider moves in thousandths of a dB: continuous to the eye and the ear.
  static constexpr int sliderStepsPerDb = 1000;

  // For tests and the screenshot harness.
  QLabel* readout() const { return readout_; }
  QAbstractButton* muteButton() const { return mute_; }
  QSlider* volumeSlider() const { return volume_; }
  QAbstractButton* dimButton() const { return dim_; }
  QAbstractButton* bypassButton() const { return bypass_; }
  QWidget* quickSwitch() const { return quickSwitch_; }
  QComboBox* interfacePicker() const { return interfacePicker_; }
  QComboBox* calibrationPicker() const { return calibrationPicker_; }
  ToggleSwitch* loginSwitch() const { return login_; }
  ProButton* updateButton() const { return update_; }
  ProButton* openButton() const { return open_; }
  ProButton* quitButton() const { return quit_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* buildControlRow();
  QWidget* buildQuickSwitch();
  QWidget* buildLoginRow();
  QWidget* buildBottomRow();
  void refresh();
  void refreshPickers();
  void chooseInterface(int index);
  void chooseCalibration(int index);

  SharedObjects shared_;
  Updates* updates_;
  Actions actions_;

  QLabel* readout_ = nullptr;
  QAbstractButton* mute_ = nullptr;
  QSlider* volume_ = nullptr;
  QAbstractButton* dim_ = nullptr;
  QAbstractButton* bypass_ = nullptr;
  QWidget* quickSwitch_ = nullptr;
  QComboBox* interfacePicker_ = nullptr;
  QComboBox* calibrationPicker_ = nullptr;
  ToggleSwitch* login_ = nullptr;
  ProButton* update_ = nullptr;
  ProButton* open_ = nullptr;
  ProButton* quit_ = nullptr;
};

}  // namespace ambio
