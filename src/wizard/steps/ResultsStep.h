#pragma once
// The wizard's screen of the frequency pass's results: a row per speaker (distance, delay, trim,
// bands or "sin señal", a warning sign) and the detail of the selected speaker (its responses,
// bands, warnings and SNR). A click anywhere on a row selects its speaker in the engine; the
// rows only change their look, and the detail pane is rebuilt, never the row being clicked.
#include <QStringList>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

#include "audio/model/Speaker.h"

class QLabel;
class QVBoxLayout;

namespace ambio {

class ResponseChart;
class RoomCalibrator;
class SpeakerStore;

class ResultsStep : public QWidget {
  Q_OBJECT
 public:
  ResultsStep(RoomCalibrator& cal, SpeakerStore& speakers, QWidget* parent = nullptr);

  int rowCount() const { return static_cast<int>(rows_.size()); }
  QWidget* row(Speaker speaker) const;
  QStringList rowTexts(Speaker speaker) const;  // the row's cell texts, left to right
  bool rowSelected(Speaker speaker) const;
  bool rowWarned(Speaker speaker) const;  // the row shows the warning sign
  // The detail pane's speaker; none while it shows the placeholder.
  std::optional<Speaker> detailSpeaker() const { return detailSpeaker_; }
  ResponseChart* detailChart() const { return chart_; }
  QStringList detailTexts() const;  // every text of the detail pane

  // Selects the row's speaker: the row's click.
  void select(Speaker speaker);

 private:
  class Row;
  void refresh();
  void rebuildRows();
  void rebuildDetail();

  RoomCalibrator& cal_;
  QVBoxLayout* rowsLayout_ = nullptr;
  std::map<Speaker, Row*> rows_;
  std::vector<Speaker> rowKeys_;
  QWidget* detailHost_ = nullptr;
  QVBoxLayout* detailLayout_ = nullptr;
  QWidget* detail_ = nullptr;
  ResponseChart* chart_ = nullptr;
  std::optional<Speaker> detailSpeaker_;
  bool detailShown_ = false;
};

}  // namespace ambio
