#pragma once
// The wizard's screen of the subwoofer alignment: the bass chart with the crossover zone, the
// summation before and after, the proposed delay and polarity beside the current ones, and the
// alternative of delaying the main speakers with a switch bound to the engine's choice
// (disabled once applied). It shows the spinner until a result is published.
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace ambio {

class RoomCalibrator;
class SpeakerStore;
class SubChart;
class ToggleSwitch;

class SubResultsStep : public QWidget {
  Q_OBJECT
 public:
  SubResultsStep(RoomCalibrator& cal, SpeakerStore& speakers, QWidget* parent = nullptr);

  bool spinnerShown() const;
  SubChart* chart() const { return chart_; }
  QLabel* chartTitle() const { return chartTitle_; }
  QAbstractButton* altSwitch() const;  // none without an alternative
  QStringList figureTexts() const;     // every text of the figures panel, in order
  bool alreadyAlignedShown() const;
  bool mainsRowShown() const;

 private:
  void refresh();
  QWidget* buildFigures();

  RoomCalibrator& cal_;
  QStackedLayout* pages_ = nullptr;
  QWidget* spinnerPage_ = nullptr;
  QWidget* resultPage_ = nullptr;
  SubChart* chart_ = nullptr;
  QLabel* chartTitle_ = nullptr;
  QLabel* caption_ = nullptr;
  QWidget* figures_ = nullptr;
  QVBoxLayout* figuresLayout_ = nullptr;
  ToggleSwitch* switch_ = nullptr;
};

}  // namespace ambio
