#pragma once
// The wizard's screen after a level pass or a check: the summary, a row per speaker (deviation
// bar, trim, sweep level, SNR, check, and the volume-control toggle), the notices and the
// warnings. Rows are keyed by speaker and updated in place; they are rebuilt only when the set
// of rows changes. The toggle is the screen's only action.
#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "audio/model/Speaker.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace ambio {

class RoomCalibrator;
class SpeakerStore;

class LevelsStep : public QWidget {
  Q_OBJECT
 public:
  LevelsStep(RoomCalibrator& cal, SpeakerStore& speakers, QWidget* parent = nullptr);
  ~LevelsStep() override;

  QString summaryText() const;
  int rowCount() const { return static_cast<int>(rows_.size()); }
  // The row of a speaker (a widget that lives as long as the set of rows stays the same).
  QWidget* row(Speaker speaker) const;
  // The toggle of an `ok` row; none for a failed row.
  QAbstractButton* toggle(Speaker speaker) const;
  std::optional<QString> softwareNotice() const;
  std::optional<QString> knobNotice() const;
  QStringList warningTexts() const;

 private:
  struct Row;
  void refresh();
  void rebuildRows();
  void refreshNotices();

  RoomCalibrator& cal_;
  QLabel* summary_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  std::map<Speaker, std::unique_ptr<Row>> rows_;
  std::vector<std::pair<Speaker, bool>> rowKeys_;
  QWidget* softwareNotice_ = nullptr;
  QWidget* knobNotice_ = nullptr;
  QWidget* warnings_ = nullptr;
  QVBoxLayout* warningsLayout_ = nullptr;
  QStringList warningTexts_;
};

}  // namespace ambio
