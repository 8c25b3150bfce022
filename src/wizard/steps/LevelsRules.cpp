/*
 * Derives the levels table's texts, colours and bar geometry from the level results, with nothing
 * stored between calls. The sign convention runs through all of it: a deviation is the measured
 * sensitivity minus the goal, so positive means too loud, and a negative trim is a cut. Results
 * that are not ok stay out of the summary and the software notice, but their warnings are still
 * listed. Notices come back empty when there is nothing to say, which lets the caller hide them.
 */
#include "wizard/steps/LevelsRules.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "shell/kit/NumberFormat.h"
#include "shell/kit/Theme.h"

namespace ambio::LevelsRules {

namespace {
// The widths have to match the cells LevelsStep builds by hand. The five from ANTES to COMPROB.
// add up to failureWidth: 300 + 80 + 80 + 60 + 90 = 610.
constexpr std::array<Column, 7> kColumns = {{
    {"ALTAVOZ", 170, false},
    {"ANTES (respecto al objetivo)", 300, false},
    {"AJUSTE", 80, true},
    {"BARRIDO", 80, true},
    {"SNR", 60, true},
    {"COMPROB.", 90, true},
    {"CONTROL", 90, true},
}};
}  // namespace

QString summary(std::span<const LevelResult> levels, bool checked) {
  std::vector<double> deviations;
  // −1 means that no check value has been seen; a real one is an absolute value and so at least 0.
  double worstCheck = -1;
  for (const auto& r : levels) {
    if (!r.ok) continue;
    deviations.push_back(r.sensDb - r.goalDb);
    if (r.checkDb) worstCheck = std::max(worstCheck, std::fabs(*r.checkDb));
  }
  // minmax needs at least one element, so the empty case has to leave before it. Deviations of 8
  // and −2 then give a difference of 10 dB.
  if (deviations.empty()) return {};
  const auto [lo, hi] = std::ranges::minmax(deviations);
  QString text = formatNumber("Diferencia entre altavoces antes de ajustar: %.0f dB.", hi - lo);
  if (checked && worstCheck >= 0)
    text += formatNumber(" Comprobación: todos dentro de ±%.1f dB.", worstCheck);
  return text;
}

std::span<const Column> columns() { return kColumns; }

// Maps −10 to +30 dB onto the width: in 300, 0 dB lies at 75 and 10 dB at 150. Lower values give 0
// and higher ones the full width.
double barX(double v, double width) { return v >= -10 ? width * (std::min(v, 30.0) + 10) / 40 : 0; }

// The bar runs from the zero line to the value, on either side. In 300, +6 covers 75 to 120 and −4
// covers 45 to 75.
Bar bar(double v, double width) {
  Bar b;
  const double x = barX(v, width);
  b.zeroX = barX(0, width);
  b.left = std::min(x, b.zeroX);
  // A deviation of 0 still leaves a mark 2 wide.
  b.width = std::max(std::fabs(x - b.zeroX), 2.0);
  // The figure stands 4 right of the bar, or of the zero line for negative values, so it never
  // covers a bar on the left. It starts no later than width − 34: +28 would give 289 and is held
  // at 266.
  b.valueX = std::min(barX(std::max(v, 0.0), width) + 4, width - 34);
  if (std::fabs(v) < 1) b.fill = Theme::ok;
  else if (v > 0) b.fill = Theme::withOpacity(Theme::accent, 0.7);
  else b.fill = Theme::warn;
  b.value = formatNumber("%+.1f", v);
  return b;
}

QString trimText(double trimDb) { return formatNumber("%+.1f dB", trimDb); }
QColor trimColor(double trimDb) { return trimDb > 0 ? Theme::warn : Theme::text; }
QString sweepText(double sweepDb) { return formatNumber("%.0f dBFS", sweepDb); }
QColor snrColor(double snrDb) { return snrDb < 30 ? Theme::warn : Theme::dim; }

CheckCell check(std::optional<double> checkDb) {
  if (!checkDb) return {QStringLiteral("—"), {}, Theme::faint};
  const QString text = formatNumber("%+.1f dB", *checkDb);
  // The limit is inclusive and applies to the unrounded value, so 1.04 prints as "+1.0 dB" yet
  // gets the warning.
  if (std::fabs(*checkDb) <= 1.0) return {text, QStringLiteral("checkmark.circle.fill"), Theme::ok};
  return {text, QStringLiteral("exclamationmark.triangle.fill"), Theme::warn};
}

QString failureText(const LevelResult& result) {
  const auto warnings = result.warnings();
  return warnings.empty() ? QStringLiteral("sin señal") : warnings.front();
}

Toggle toggle(bool noKnob) {
  if (noKnob)
    return {QStringLiteral("software"), Theme::withOpacity(Theme::height, 0.25), Theme::height,
            QStringLiteral("Sin control de volumen: la app lo ajusta por software. Clic si sí tiene control físico.")};
  return {QStringLiteral("físico"), Theme::well, Theme::dim,
          QStringLiteral("Clic si este altavoz no tiene control de volumen: la app lo ajustará por software y no te "
                         "pedirá bajarlo.")};
}

std::optional<QString> softwareNotice(std::span<const LevelResult> levels, const std::set<Speaker>& noKnob) {
  QStringList items;
  for (const auto& r : levels)
    if (r.ok && noKnob.contains(r.speaker) && r.trimDb < -0.5)
      items << r.speaker.rawValue() + formatNumber(" %+.1f dB", r.trimDb);
  if (items.isEmpty()) return std::nullopt;
  return QStringLiteral("Ajustados por software (sin control de volumen físico): ") + items.join(QStringLiteral(" · "));
}

std::optional<QString> knobNotice(std::span<const LevelResult> candidates) {
  if (candidates.empty()) return std::nullopt;
  QStringList names;
  for (const auto& c : candidates) names << c.speaker.rawValue();
  // The 6 dB in the text is not tested here; choosing the candidates is up to the caller.
  return QString::number(candidates.size()) + QStringLiteral(" altavoces se atenúan más de 6 dB por software (") +
         names.join(QStringLiteral(", ")) +
         QStringLiteral("). Si tienen control de volumen, pulsa «Ajustar volúmenes» y bájalos físicamente: menos "
                        "soplido y sin sustos si la app está cerrada.");
}

std::vector<QString> warnings(std::span<const LevelResult> levels) {
  std::vector<QString> items;
  for (const auto& r : levels)
    for (const auto& w : r.warnings()) items.push_back(r.speaker.rawValue() + QStringLiteral(": ") + w);
  return items;
}

}  // namespace ambio::LevelsRules
