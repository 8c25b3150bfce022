#pragma once
// The calibration settings form of the setup step: microphone, its channel and calibration file,
// target curve, frequency range, points, countdown, bands, the subwoofer's offset and the first
// sweep's level with its probe. Every control writes to the engine at once; refreshes from the
// engine write nothing back. A 0.1 s meter update repaints the meter and its readout only.
#include <QWidget>
#include <functional>
#include <vector>

#include "audio/devices/AudioDevice.h"

class QComboBox;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace ambio {

class HMeter;
class ProButton;
class RoomCalibrator;
class SegmentedPicker;
class SymbolView;
class ToggleSwitch;

class SettingsForm : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsForm(RoomCalibrator& cal, QWidget* parent = nullptr);

  // The input devices the microphone picker offers.
  void setDevices(std::vector<AudioDevice> devices);
  const std::vector<AudioDevice>& devices() const { return devices_; }
  // The device of the stored microphone among the offered ones.
  std::optional<AudioDevice> micDevice() const;

  static constexpr int labelWidth = 140;
  static constexpr int indent = 150;  // the label and the row spacing

  // The controls, for tests.
  QComboBox* micPicker() const { return micPicker_; }
  QComboBox* channelPicker() const { return channelPicker_; }
  QComboBox* frequencyPicker() const { return frequencyPicker_; }
  SegmentedPicker* curvePicker() const { return curvePicker_; }
  SegmentedPicker* pointsPicker() const { return pointsPicker_; }
  SegmentedPicker* countdownPicker() const { return countdownPicker_; }
  SegmentedPicker* bandsPicker() const { return bandsPicker_; }
  ToggleSwitch* lfeSwitch() const { return lfeSwitch_; }
  QSlider* levelSlider() const { return levelSlider_; }
  ProButton* probeButton() const { return probeButton_; }
  ProButton* loadButton() const { return loadButton_; }
  ProButton* removeButton() const { return removeButton_; }
  QLabel* micReadout() const { return micReadout_; }
  QLabel* levelReadout() const { return levelReadout_; }
  QLabel* curveDescription() const { return curveDescription_; }
  QWidget* busyLine() const { return busyLine_; }
  QWidget* probeLine() const { return probeLine_; }

 private:
  void build();
  QWidget* row(const QString& label, std::initializer_list<QWidget*> content);
  void observe();

  // Refreshes, each for what one kind of change touches.
  void showSettings();
  void showMicrophones();
  void showChannels();
  void showMicLevel();
  void showMicCalibration();
  void showActivity();

  // User actions.
  void chooseMicrophone(int index);
  void chooseChannel(int index);
  void pickCalibrationFile();

  RoomCalibrator& cal_;
  std::vector<AudioDevice> devices_;
  std::vector<QString> channelOptions_;

  QComboBox* micPicker_ = nullptr;
  QComboBox* channelPicker_ = nullptr;
  HMeter* meter_ = nullptr;
  QLabel* micReadout_ = nullptr;
  QWidget* calLoaded_ = nullptr;
  std::function<void(const QString&)> setCalName_;
  QLabel* calCount_ = nullptr;
  ProButton* removeButton_ = nullptr;
  QLabel* calNone_ = nullptr;
  ProButton* loadButton_ = nullptr;
  SegmentedPicker* curvePicker_ = nullptr;
  QLabel* curveDescription_ = nullptr;
  QComboBox* frequencyPicker_ = nullptr;
  SegmentedPicker* pointsPicker_ = nullptr;
  SegmentedPicker* countdownPicker_ = nullptr;
  SegmentedPicker* bandsPicker_ = nullptr;
  ToggleSwitch* lfeSwitch_ = nullptr;
  QSlider* levelSlider_ = nullptr;
  QLabel* levelReadout_ = nullptr;
  ProButton* probeButton_ = nullptr;
  QWidget* busyLine_ = nullptr;
  QLabel* busyText_ = nullptr;
  QWidget* probeLine_ = nullptr;
  SymbolView* probeOk_ = nullptr;
  SymbolView* probeWarn_ = nullptr;
  QLabel* probeFigures_ = nullptr;
  QLabel* probeMessage_ = nullptr;
};

}  // namespace ambio
