/*
 * Turns the assistant's state and the live excess into texts, colours and coordinates, holding no
 * state of its own. The functions that take an index differ in what they accept: playing checks
 * its range, while header formats it as it stands and so needs that check to have passed first.
 * Inside Gauge, the value label is placed through the same decibel-to-x mapping that is offered
 * for the track and ticks, which keeps them lined up.
 */
#include "wizard/steps/KnobRules.h"

#include <QPointF>
#include <algorithm>
#include <array>

#include "shell/kit/NumberFormat.h"
#include "shell/kit/Theme.h"

namespace ambio::KnobRules {

namespace {
constexpr std::array<Tip, 3> kTips = {{
    {"dial.medium",
     "Gira despacio el control de volumen del propio altavoz (o de su amplificador). El indicador reacciona en menos "
     "de un segundo."},
    {"target", "Déjalo en la zona verde: entre 0 y 3 dB por encima del objetivo. La app corrige el resto."},
    {"speaker.slash",
     "Si no tiene control de volumen, pulsa «No tiene control de volumen»: la app lo atenuará por software."},
}};
constexpr std::array<int, 9> kTicks = {-10, -5, 0, 5, 10, 15, 20, 25, 30};
}  // namespace

bool inWindow(std::optional<double> x) { return x && *x >= windowLowDb && *x <= windowHighDb; }

Instruction instruction(std::optional<double> x) {
  // The empty case must come first: inWindow is false for it too, and the later lines dereference
  // x.
  if (!x) return {QStringLiteral("Escuchando…"), Theme::text};
  if (inWindow(x)) return {QStringLiteral("✓ Bien: déjalo así"), Theme::ok};
  // Both corrections aim inside the window, not at its edge: an excess of 7.5 asks for 6 dB less,
  // landing at 1.5, and −4 asks for 5 dB more, landing at 1.
  if (*x > windowHighDb) return {formatNumber("Baja unos %.0f dB", *x - 1.5), Theme::text};
  return {formatNumber("Has bajado de más: sube unos %.0f dB", 1 - *x), Theme::warn};
}

std::optional<Speaker> playing(const Calibration::KnobAssist& assist) {
  // The sign is tested before the cast to size_t below, where a negative index would wrap to a
  // huge one.
  if (assist.index < 0 || assist.index >= static_cast<int>(assist.queue.size())) return std::nullopt;
  return assist.queue[static_cast<std::size_t>(assist.index)];
}

QString header(const Calibration::KnobAssist& assist) {
  return QStringLiteral("AJUSTAR VOLUMEN · ") + QString::number(assist.index + 1) + QStringLiteral(" DE ") +
         QString::number(assist.queue.size());
}

QString speakerTitle(Speaker speaker) { return speaker.rawValue() + QStringLiteral(" · ") + speaker.name(); }

std::span<const Tip> tips() { return kTips; }

namespace Gauge {

// The 40 dB scale leaves 22 free at each side: with w = 444, −10 falls at 22, 0 at 122 and 30 at
// 422.
double x(double v, double w) { return 22 + (w - 44) * (std::clamp(v, -10.0, 30.0) + 10) / 40; }

std::span<const int> ticks() { return kTicks; }

QString tickLabel(int v) { return v == 0 ? QStringLiteral("objetivo") : formatNumber("%+.0f", v); }

QColor tickLabelColor(int v) { return v == 0 ? Theme::ok : Theme::faint; }

QString valueLabel(double v) { return formatNumber("%+.1f dB", v); }

// Holds the centre 34 away from both edges, so −10 dB moves from 22 to 34. Below w = 68 the limits
// cross, which std::clamp does not allow; min over max still gives w − 34.
QPointF valueLabelCentre(double v, double w) { return {std::min(std::max(x(v, w), 34.0), w - 34), 7}; }

}  // namespace Gauge

QueueRow queueRow(int i, int index) {
  const QColor fill = i == index ? Theme::withOpacity(Theme::accent, 0.14) : Theme::raised;
  if (i < index) return {QStringLiteral("checkmark.circle.fill"), Theme::ok, fill};
  if (i == index) return {QStringLiteral("dial.medium.fill"), Theme::accent, fill};
  return {QStringLiteral("circle"), Theme::faint, fill};
}

std::optional<QString> initialExcess(Speaker speaker, std::span<const Calibration::LevelResult> levels) {
  const auto it = std::ranges::find_if(levels, [speaker](const auto& r) { return r.speaker == speaker; });
  if (it == levels.end()) return std::nullopt;
  // The trim is the correction, so its negation is the excess: −8 reads "+8 dB".
  return formatNumber("+%.0f dB", -it->trimDb);
}

}  // namespace ambio::KnobRules
