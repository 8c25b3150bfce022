#pragma once
// What the running and position steps show while the engine measures, as pure functions of the
// engine's published values: progress, texts, and the looks of chips and dots.
#include <QColor>
#include <QString>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "audio/model/Speaker.h"
#include "audio/model/SpeakerConfig.h"
#include "calibration/RoomCalibratorRecords.h"
#include "calibration/microphone/MicPattern.h"

namespace ambio::MeasuringRules {

using Stage = Calibration::Stage;

// ---- running step ----

// The speakers of the configured layout, or 1 without a configuration or with an empty layout.
int speakerCount(const std::optional<SpeakerConfig>& config);

struct ProgressInputs {
  Stage stage = Stage::level;
  std::size_t done = 0;            // speakers finished in the pass (at the current point)
  std::set<int> donePositions;     // points finished
  int position = 1;                // point in use
  int positions = 3;               // the points setting
  int speakers = 1;                // speakerCount
};
// The pass's fraction, 0 … 1.
double progress(const ProgressInputs& in);
// The fraction in whole percent, halves away from zero, followed by " %".
QString percentText(double progress);

QString statusText(const QString& status);  // "Preparando…" for an empty status
QString stageTitle(Stage stage, int position, int positions);
// The title of the point with that id; empty when there is none.
QString pointTitle(std::span<const MicPattern::Point> points, int position);
QString roomCaption(const std::optional<Speaker>& current);

struct ChipLook {
  QString symbol;
  QColor symbolColor;
  QColor fill;
  QColor outline;
};
// Done wins the symbol, and a failed measurement shows its own mark in the danger colour, never
// the tick; the fill and the outline follow current only.
ChipLook chip(bool current, bool done, bool failed = false);
// Where the last response's chart is normalised: as the results step does, 50 Hz for the
// subwoofer (it has no output at 1 kHz), otherwise 1000 Hz.
double lastResponseNormalizeAt(const std::optional<Speaker>& speaker);

inline constexpr const char* countdownTitle = "Sal de la zona de escucha y guarda silencio";
inline constexpr const char* countdownNote = "No te quedes entre los altavoces y el micrófono.";

// ---- position step ----

// The point with that id, if the list holds it.
std::optional<MicPattern::Point> pointWithId(std::span<const MicPattern::Point> points, int id);

QString stageLine(Stage stage, int position, int positions);
QString pointHeading(const std::optional<MicPattern::Point>& point);  // "Siguiente punto" without one
QString heightLine(const std::optional<MicPattern::Point>& point);    // empty without one

struct StepRow {
  int number;
  QString text;
  friend bool operator==(const StepRow&, const StepRow&) = default;
};
std::vector<StepRow> steps(Stage stage, int position, const std::optional<MicPattern::Point>& point,
                           std::optional<int> countdownSec);

QString measureButtonText(int position);  // "Empezar a medir" at point 1, "Medir este punto" after
QColor micSymbolColor(double micLevelDb);
QString micReadout(double micLevelDb);    // "%.0f dBFS" above −119, else "—"

struct DotLook {
  QColor fill;
  QColor outline;
};
DotLook progressDot(bool done, bool current);
QString pointsMeasured(std::size_t done, int positions);

inline constexpr const char* silenceNote = "Durante la medición el resto del audio del Mac queda en silencio.";

}  // namespace ambio::MeasuringRules
