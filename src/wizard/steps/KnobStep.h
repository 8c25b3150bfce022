#pragma once
// The volume-control assistant's screen: the speaker playing pink noise, how many dB to turn its
// own volume control, a live gauge with the green target zone, three tips, and the queue. It has
// no controls (the footer holds the assistant's commands) and shows the spinner whenever the
// engine has no assistant state or its index names no speaker of its queue.
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "audio/model/Speaker.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;
class QVariantAnimation;

namespace ambio {

class RoomCalibrator;
class SpeakerStore;

class KnobStep : public QWidget {
  Q_OBJECT
 public:
  KnobStep(RoomCalibrator& cal, SpeakerStore& speakers, QWidget* parent = nullptr);
  ~KnobStep() override;

  bool spinnerShown() const;
  QString headerText() const;
  QString speakerText() const;
  QString instructionText() const;
  QColor instructionTargetColor() const { return instructionColor_; }
  std::optional<double> gaugeValue() const;
  int queueRowCount() const { return static_cast<int>(queueRows_.size()); }

  // The gauge of the live excess, a canvas of any size (the step gives it a height of 76).
  class Gauge : public QWidget {
   public:
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return value_; }

   protected:
    void paintEvent(QPaintEvent*) override;

   private:
    std::optional<double> value_;
  };

 private:
  QWidget* buildAssistant();
  void refresh();
  void rebuildQueue();
  void setInstructionColor(const QColor& color);

  RoomCalibrator& cal_;
  QStackedLayout* pages_ = nullptr;
  QWidget* spinnerPage_ = nullptr;
  QWidget* assistantPage_ = nullptr;
  QLabel* header_ = nullptr;
  QLabel* speaker_ = nullptr;
  QLabel* instruction_ = nullptr;
  QColor instructionColor_;
  QVariantAnimation* fade_ = nullptr;
  Gauge* gauge_ = nullptr;
  QVBoxLayout* queueLayout_ = nullptr;
  struct QueueRow;
  std::vector<std::unique_ptr<QueueRow>> queueRows_;
  std::vector<Speaker> queueKey_;
};

}  // namespace ambio
