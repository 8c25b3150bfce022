#pragma once
// The step chips of the calibration sheet's header, decided from the phase and the stage.
#include <QString>
#include <vector>

#include "calibration/RoomCalibratorRecords.h"

namespace ambio::WizardChips {

struct Chip {
  QString title;
  bool active = false;
  friend bool operator==(const Chip&, const Chip&) = default;
};

// True while a pass measures: phase running or waiting for any point.
bool measuring(const Calibration::Phase& phase);

// "Alinear subwoofer" alone during a subwoofer alignment; otherwise the four steps with at most
// one active.
std::vector<Chip> chips(const Calibration::Phase& phase, Calibration::Stage stage);

}  // namespace ambio::WizardChips
