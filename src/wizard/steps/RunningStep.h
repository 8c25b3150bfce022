#pragma once
// The wizard's screen while the engine measures: where the microphone stands and which speaker
// plays (left), the status, the pass's progress, one chip per speaker, and the last measured
// response with the countdown over it (right). It has no controls; it follows the engine's
// change signals and updates its widgets in place.
#include <QWidget>
#include <map>

#include "audio/model/Speaker.h"

class QGridLayout;
class QLabel;

namespace ambio {

class CalibrationRoomMap;
class ListeningZoneView;
class ProgressLine;
class ResponseChart;
class RoomCalibrator;
class RoundedBox;
class SectionLabel;
class SpeakerStore;
class Spinner;
class SymbolView;

class RunningStep : public QWidget {
  Q_OBJECT
 public:
  RunningStep(RoomCalibrator& cal, SpeakerStore& speakers, QWidget* parent = nullptr);

  // What tests read.
  QString statusText() const;
  QString percentText() const;
  bool spinnerShown() const;
  bool countdownShown() const;
  QString countdownText() const;
  bool roomMapShown() const;
  CalibrationRoomMap* roomMap() const { return map_; }
  ResponseChart* chart() const { return chart_; }
  int chipCount() const { return static_cast<int>(chips_.size()); }
  // The chip of a speaker: its box and its symbol.
  const RoundedBox* chipBox(Speaker speaker) const;
  QString chipSymbol(Speaker speaker) const;
  // The failed measurement's message under the chips; empty when hidden.
  QString failureText() const;
  QWidget* countdownOverlay() const { return overlay_; }

 private:
  struct Chip {
    RoundedBox* box;
    SymbolView* symbol;
  };
  QWidget* buildLeft();
  QWidget* buildRight();
  QWidget* buildChip(Speaker speaker);
  void rebuildChips();
  void refresh();

  RoomCalibrator& cal_;
  SpeakerStore& speakers_;
  SectionLabel* stageTitle_ = nullptr;
  QLabel* pointTitle_ = nullptr;
  ListeningZoneView* plan_ = nullptr;
  SectionLabel* roomCaption_ = nullptr;
  CalibrationRoomMap* map_ = nullptr;
  Spinner* spinner_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* percent_ = nullptr;
  ProgressLine* progress_ = nullptr;
  QWidget* chipGrid_ = nullptr;
  QGridLayout* chipLayout_ = nullptr;
  std::map<Speaker, Chip> chips_;
  std::vector<Speaker> chipOrder_;
  QWidget* failureRow_ = nullptr;
  QLabel* failure_ = nullptr;
  ResponseChart* chart_ = nullptr;
  QWidget* overlay_ = nullptr;
  QLabel* seconds_ = nullptr;
};

}  // namespace ambio
