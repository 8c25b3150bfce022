#pragma once
// The first screen of the calibration: on the left how to measure, a compact plan of the
// microphone points, the points sentence and a warning about active effects; on the right the
// settings form. It fetches the input devices each time it comes on screen and starts nothing.
#include <QWidget>

class QLabel;

namespace ambio {

class ListeningZoneView;
class RoomCalibrator;
class SettingsForm;
class SpeakerStore;

class SetupStep : public QWidget {
  Q_OBJECT
 public:
  SetupStep(RoomCalibrator& cal, SpeakerStore& speakers, QWidget* parent = nullptr);

  // A symbol in the accent beside a wrapping text (also the assistant step's tips).
  static QWidget* tip(const QString& symbol, const QString& text);

  static constexpr int instructionsWidth = 320;
  static constexpr int planHeight = 190;
  static constexpr int planMinHeight = 110;

  SettingsForm* form() const { return form_; }
  QWidget* instructionsPanel() const { return instructions_; }
  QWidget* formPanel() const { return formPanel_; }
  ListeningZoneView* plan() const { return plan_; }
  QLabel* pointsSentence() const { return pointsSentence_; }
  QWidget* pluginWarning() const { return pluginWarning_; }
  QLabel* pluginWarningText() const { return pluginWarningText_; }

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void showPoints();
  void showPlugins();

  RoomCalibrator& cal_;
  SpeakerStore& speakers_;
  ListeningZoneView* plan_ = nullptr;
  QLabel* pointsSentence_ = nullptr;
  QWidget* pluginWarning_ = nullptr;
  QLabel* pluginWarningText_ = nullptr;
  SettingsForm* form_ = nullptr;
  QWidget* instructions_ = nullptr;
  QWidget* formPanel_ = nullptr;
};

}  // namespace ambio
