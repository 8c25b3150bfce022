#pragma once
// What the volume-control assistant shows, as pure functions: the instruction for the live
// excess, the gauge's geometry, the header and the queue rows. The target window is a live
// excess of −1 to +3 dB, both ends included, wherever the assistant decides.
#include <QColor>
#include <QPointF>
#include <QString>
#include <optional>
#include <span>
#include <vector>

#include "audio/model/Speaker.h"
#include "calibration/RoomCalibratorRecords.h"

namespace ambio::KnobRules {

inline constexpr double windowLowDb = -1;
inline constexpr double windowHighDb = 3;
bool inWindow(std::optional<double> liveExcessDb);

struct Instruction {
  QString text;
  QColor color;
};
Instruction instruction(std::optional<double> liveExcessDb);

// The speaker now playing, when `index` names a place in the queue.
std::optional<Speaker> playing(const Calibration::KnobAssist& assist);
QString header(const Calibration::KnobAssist& assist);  // "AJUSTAR VOLUMEN · 2 DE 3"
QString speakerTitle(Speaker speaker);                  // "L · Frontal izquierdo"

inline constexpr const char* noiseLine = "Está sonando ruido rosa en este altavoz.";
struct Tip {
  const char* symbol;
  const char* text;
};
std::span<const Tip> tips();
inline constexpr const char* queueNote =
    "Primero el subwoofer y el central; después, los que más sobresalen. Al terminar se vuelven a medir todos los "
    "niveles.";

// ---- gauge, a canvas w wide ----
namespace Gauge {
inline constexpr double trackY = 24;
inline constexpr double trackHeight = 22;
double x(double v, double w);  // clamped to −10 … +30
std::span<const int> ticks();
QString tickLabel(int v);      // "objetivo" at 0, "%+.0f" otherwise
QColor tickLabelColor(int v);
QString valueLabel(double v);  // "%+.1f dB" of the unclamped value
QPointF valueLabelCentre(double v, double w);
}  // namespace Gauge

// ---- queue ----
struct QueueRow {
  QString symbol;
  QColor symbolColor;
  QColor fill;
};
QueueRow queueRow(int i, int index);
// "+%.0f dB" of the negated trim of the speaker's first level result; none without one.
std::optional<QString> initialExcess(Speaker speaker, std::span<const Calibration::LevelResult> levels);

}  // namespace ambio::KnobRules
