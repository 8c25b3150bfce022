#pragma once
// The bottom bar of the main window: the system-wide switches of the current interface
// (processing all system audio, a retry for a failed capture, writing the layout to the
// interface, making it the system output) and, over its top-trailing corner, the current
// engine or capture error on one line. Beside the name of the audio hardware, a line says when
// the settings could not be written or read.
#include <QWidget>

#include "shell/SharedObjects.h"

class QLabel;

namespace ambio {

class ElidedLabel;
class ProButton;
class ToggleSwitch;

class FooterBar : public QWidget {
  Q_OBJECT
 public:
  explicit FooterBar(SharedObjects shared, QWidget* parent = nullptr);

  ToggleSwitch* systemAudioSwitch() const { return switch_; }
  ProButton* retryButton() const { return retry_; }
  ProButton* applyButton() const { return apply_; }
  QWidget* systemOutputMark() const { return mark_; }
  ProButton* systemOutputButton() const { return useOutput_; }
  // The error line; hidden while there is no error.
  QLabel* errorLine() const { return error_; }
  // The full error sentence, empty when none.
  QString errorText() const { return errorText_; }
  // Which audio hardware answers: the real server or the virtual studio.
  QLabel* backendLabel() const { return backend_; }
  // The line saying the settings could not be written or read, before the hardware's name;
  // cut to its room, the full sentence as tooltip. Empty while all is well.
  ElidedLabel* settingsLine() const { return settings_; }
  QString settingsText() const { return settingsText_; }

  static const QString switchText;
  static constexpr double padX = 16;
  static constexpr double padY = 10;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void follow();
  // What the statistics decide (the retry button and the error line), at every tick.
  void followStats();
  // The settings line follows the defaults' health alone, not the statistics' ticks.
  void followSettings();
  void placeError();
  void setProcessSystemAudio(bool on);
  void applyLayout();
  void useAsSystemOutput();

  SharedObjects shared_;
  ToggleSwitch* switch_ = nullptr;
  ProButton* retry_ = nullptr;
  ProButton* apply_ = nullptr;
  QWidget* mark_ = nullptr;
  ProButton* useOutput_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* backend_ = nullptr;
  ElidedLabel* settings_ = nullptr;
  QString errorText_;
  QString settingsText_;
};

}  // namespace ambio
