#pragma once
// The wizard's screen while the engine waits for the microphone at the next point: the full plan
// with that point, its title and height, numbered instructions, the live microphone level, the
// points done, and the button that lets the measurement go on (Return presses it). The button
// only confirms the position; the confirmation is posted, so this page, which the engine then
// replaces, outlives the click.
#include <QStringList>
#include <QWidget>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace ambio {

class HMeter;
class ListeningZoneView;
class ProButton;
class RoomCalibrator;
class SpeakerStore;
class SymbolView;

class PositionStep : public QWidget {
  Q_OBJECT
 public:
  // `position`: the 1-based point the engine waits for.
  PositionStep(RoomCalibrator& cal, SpeakerStore& speakers, int position, QWidget* parent = nullptr);

  int position() const { return position_; }
  ProButton* measureButton() const { return button_; }
  QString stageLine() const;
  QString heading() const;
  QString heightLine() const;
  QStringList stepTexts() const;
  QString micReadout() const;
  QString pointsMeasured() const;
  QLabel* silenceNote() const { return silenceNote_; }

 private:
  QWidget* buildColumn();
  void refresh();
  void refreshMeter();
  void refreshDots();

  RoomCalibrator& cal_;
  int position_;
  ListeningZoneView* plan_ = nullptr;
  QLabel* stageLine_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* height_ = nullptr;
  QVBoxLayout* stepsLayout_ = nullptr;
  std::vector<QLabel*> stepLabels_;
  SymbolView* mic_ = nullptr;
  HMeter* meter_ = nullptr;
  QLabel* readout_ = nullptr;
  QWidget* dots_ = nullptr;
  QLabel* doneText_ = nullptr;
  ProButton* button_ = nullptr;
  QLabel* silenceNote_ = nullptr;
};

}  // namespace ambio
