#pragma once
// The screen of each phase of the calibration: the step views by phase, the sheet's own
// analyzing view, and an empty area for a phase whose screen does not exist. Each step view is
// a QWidget in steps/ built from the engine and the store (the position step also from its
// 1-based point) that observes the engine's change signals itself.
#include <QWidget>

#include "calibration/RoomCalibratorRecords.h"

namespace ambio {

class RoomCalibrator;
class SpeakerStore;

QWidget* makePhasePage(RoomCalibrator& cal, SpeakerStore& speakers, const Calibration::Phase& phase,
                       QWidget* parent);

// A spinner over the engine's status, centred in the phase area.
class AnalyzingView : public QWidget {
  Q_OBJECT
 public:
  AnalyzingView(RoomCalibrator& cal, QWidget* parent = nullptr);
};

}  // namespace ambio
