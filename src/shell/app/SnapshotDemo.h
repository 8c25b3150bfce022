#pragma once
// The demo states the screenshot harness puts a fresh calibrator into, by the stage named on the
// command line: the measuring screens, the level table, the volume-control assistant and the
// subwoofer result, filling the fields a real run fills so that the wizard draws them alike. The
// calibration workflow never calls these. The states themselves are computed from the demo
// speaker list alone, by pure functions on values.
#include <QString>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "audio/model/Speaker.h"
#include "calibration/RoomCalibratorRecords.h"
#include "calibration/signal/SubAlign.h"

namespace ambio {
class RoomCalibrator;
}

namespace ambio::SnapshotDemo {

// The measuring screens: the fields a run publishes while it measures.
struct MeasuringPreview {
  Calibration::Phase phase;
  int position = 1;
  std::optional<Speaker> current{};
  std::set<Speaker> done{};
  std::set<int> donePositions{};
  std::optional<int> countdown{};
  QString status{};
  Calibration::Stage stage = Calibration::Stage::frequency;
};

// "position", "countdown" and "running"; none for any other stage.
std::optional<MeasuringPreview> measuring(const QString& stage, std::span<const Speaker> speakers, int positions);

// The level table's demo sensitivities, one per speaker in list order.
std::vector<std::pair<Speaker, double>> levels(std::span<const Speaker> speakers);
double demoLevelDb(Speaker speaker);

// The level table a level pass would give for `sensitivities` (speaker, band level in dB): every
// row usable, a sweep level that looks chosen for it, and with `checked` a small spread that
// looks measured by the check.
std::vector<Calibration::LevelResult> levelRows(const std::vector<std::pair<Speaker, double>>& sensitivities,
                                                bool checked, double lfeOffsetDb);

// The volume-control assistant over the levels demo: which candidate and its live excess.
inline constexpr int knobIndex = 1;
inline constexpr double knobLiveExcessDb = 9.4;

// The subwoofer demos: the latency the alignment is made for, and whether the alternative shows.
inline constexpr double subLatencyMs = 6;
inline constexpr double subLateLatencyMs = 30;

// Puts `cal` into a state. Each writes the fields a run writes for that screen.
void previewMeasuring(RoomCalibrator& cal, const MeasuringPreview& state);
// The level table of levelRows, on the levels step.
void previewLevels(RoomCalibrator& cal, const std::vector<std::pair<Speaker, double>>& sensitivities, bool checked);
// The assistant at candidate `index` with a live reading; nothing when there is no such candidate.
void previewKnob(RoomCalibrator& cal, int index, double liveExcessDb);
void previewSub(RoomCalibrator& cal, std::optional<SubAlign::Result> result, bool useAlt);

}  // namespace ambio::SnapshotDemo
