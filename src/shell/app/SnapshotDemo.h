#pragma once
// The demo states the screenshot harness puts a fresh calibrator into, by the stage named on the
// command line, computed from the demo speaker list alone. Pure functions on values.
#include <QString>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "audio/Speaker.h"
#include "calibration/RoomCalibrator.h"

namespace ambio::SnapshotDemo {

// "position", "countdown" and "running"; none for any other stage.
std::optional<RoomCalibrator::MeasuringPreview> measuring(const QString& stage, std::span<const Speaker> speakers,
                                                          int positions);

// The level table's demo sensitivities, one per speaker in list order.
std::vector<std::pair<Speaker, double>> levels(std::span<const Speaker> speakers);
double demoLevelDb(Speaker speaker);

// The volume-control assistant over the levels demo: which candidate and its live excess.
inline constexpr int knobIndex = 1;
inline constexpr double knobLiveExcessDb = 9.4;

// The subwoofer demos: the latency the alignment is made for, and whether the alternative shows.
inline constexpr double subLatencyMs = 6;
inline constexpr double subLateLatencyMs = 30;

}  // namespace ambio::SnapshotDemo
