#pragma once
// The room-calibration wizard: a fixed 980 × 680 sheet that owns one calibration engine while it
// is open. Its header shows the title and the step chips; the phase area shows the engine's
// current step; below them the notice and error lines, then the footer, which is the only way
// forward, back or out. Escape does nothing; closing the sheet by any means cancels the run
// once.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "calibration/RoomCalibratorRecords.h"
#include "shell/SharedObjects.h"
#include "wizard/FooterModel.h"

class QLabel;
class QVBoxLayout;

namespace ambio {

class AmbioApp;
class AudioSystem;
class RoomCalibrator;
class SpeakerStore;
class WizardFooter;
class WizardHeader;

class CalibrationView : public QDialog {
  Q_OBJECT
 public:
  static constexpr int sheetWidth = 980;
  static constexpr int sheetHeight = 680;

  // A fresh engine on the shared coordinator and store (the main window's way).
  CalibrationView(AudioSystem& audio, SpeakerStore& speakers, QWidget* parent = nullptr);
  // Around an engine put into a state beforehand (the screenshot harness's way).
  CalibrationView(std::unique_ptr<RoomCalibrator> cal, SpeakerStore& speakers, QWidget* parent = nullptr);
  ~CalibrationView() override;

  // What the main window is given to present the sheet.
  static std::function<QDialog*(SharedObjects, QWidget*)> sheetFactory();
  // Hands the application the wizard: the main window's sheet and the screenshot harness's
  // calibration pictures. Called before the main window is built.
  static void installIn(AmbioApp& app);

  RoomCalibrator& calibrator() const { return *cal_; }
  QWidget* phasePage() const { return page_; }
  WizardHeader* header() const { return header_; }
  WizardFooter* footer() const { return footer_; }
  bool noticeShown() const;
  bool errorShown() const;

  // Runs one footer action on the engine (or closes the sheet), then updates the footer at once.
  void trigger(FooterModel::Action action);

 protected:
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void closeEvent(QCloseEvent*) override;

 public:
  void done(int result) override;

 private:
  void build();
  void observe();
  void followPhase();
  void refresh();
  void cancelOnce();

  std::unique_ptr<RoomCalibrator> cal_;
  SpeakerStore& speakers_;
  bool cancelled_ = false;
  bool meterStarted_ = false;
  std::optional<Calibration::Phase> pagePhase_;

  WizardHeader* header_ = nullptr;
  QVBoxLayout* phaseArea_ = nullptr;
  QPointer<QWidget> page_;
  QWidget* noticeLine_ = nullptr;
  QLabel* noticeText_ = nullptr;
  QWidget* errorLine_ = nullptr;
  QLabel* errorText_ = nullptr;
  WizardFooter* footer_ = nullptr;
};

}  // namespace ambio
