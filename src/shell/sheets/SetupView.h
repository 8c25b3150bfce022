#pragma once
// The sheet "Primeros pasos": the five conditions under which the system's audio is routed
// through the calibrated speakers, each shown done or not with the action that completes it.
// It keeps no state: every change of the shared objects redraws the steps from them, so a step
// turns done by itself whichever way its condition came to hold. Return closes it.
//
// Main thread only.
#include <QDialog>
#include <vector>

#include "shell/sheets/SetupChecklist.h"
#include "shell/SharedObjects.h"

class QLabel;

namespace ambio {

class ProButton;
class ToggleSwitch;

class SetupView : public QDialog {
  Q_OBJECT
 public:
  // `extraSteps` numbers the login step 7; `total` is the count the counter names.
  SetupView(SharedObjects shared, bool extraSteps, int total, QWidget* parent = nullptr);
  ~SetupView() override;

  // Opens the settings at the privacy pane for system-audio capture, or the privacy pane as a
  // whole when the first address does not open.
  static void openPrivacy();
  static const QString privacyAudioCaptureAddress;
  static const QString privacyAddress;

  // The shared objects as they are now.
  SetupChecklist::Facts facts() const;

  // For tests and the screenshot harness.
  QLabel* titleLabel() const { return title_; }
  QLabel* counter() const { return counter_; }
  ProButton* closeButton() const { return close_; }
  class StepRow;
  StepRow* row(int index) const { return rows_.at(index); }

  static constexpr int sheetWidth = 720;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void perform(SetupChecklist::Action action);
  QWidget* makeAction(SetupChecklist::Action action);

  SharedObjects shared_;
  bool extraSteps_;
  int total_;
  QLabel* title_ = nullptr;
  QLabel* counter_ = nullptr;
  ProButton* close_ = nullptr;
  std::vector<StepRow*> rows_;
};

// One step: the round indicator (a check when done, else the number), the title and its
// detail, and the step's action controls.
class SetupView::StepRow : public QWidget {
  Q_OBJECT
 public:
  explicit StepRow(QWidget* parent = nullptr);

  void setStep(const SetupChecklist::Step& step);
  bool done() const { return done_; }
  int number() const { return number_; }
  QString title() const;
  QString detail() const;
  // The controls of the actions, made once each and shown while offered.
  void addAction(SetupChecklist::Action action, QWidget* control);
  QWidget* action(SetupChecklist::Action action) const;
  // The controls shown now, left to right.
  std::vector<SetupChecklist::Action> shownActions() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  class Indicator;
  Indicator* indicator_;
  QLabel* title_;
  QLabel* detail_;
  QWidget* actionBox_;
  std::vector<std::pair<SetupChecklist::Action, QWidget*>> actions_;
  bool done_ = false;
  int number_ = 0;
};

}  // namespace ambio
