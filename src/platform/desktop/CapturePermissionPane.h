#pragma once
// The privacy setting "Grabación de audio del sistema" of the virtual audio hardware, as a
// small window: one switch per application that may record what other programs play. It reads
// and writes the current virtual hardware's capture permission; undecided reads as off.
//
// Main thread only. One pane at a time: presenting it again raises the open one.
#include <QDialog>

class QCheckBox;

namespace ambio::platform {

class CapturePermissionPane : public QDialog {
  Q_OBJECT
 public:
  explicit CapturePermissionPane(QWidget* parent = nullptr);

  // Shows the one pane (creating it when none is open), reads the permission again and brings
  // it to the front.
  static CapturePermissionPane* present();
  // The open pane, or null.
  static CapturePermissionPane* shown();

  QCheckBox* permissionSwitch() const { return switch_; }
  // Reads the permission again.
  void refresh();

  static const QString title;

 private:
  QCheckBox* switch_;
};

}  // namespace ambio::platform
