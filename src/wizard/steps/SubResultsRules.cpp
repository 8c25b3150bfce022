/*
 * Decides what the subwoofer results show and words it, without state or widgets. Everything
 * starts from shown, which picks either the plain solution or the alternative as one set of
 * values, so efficiency, curve, delay and polarity never mix the two. SubResultsStep draws from
 * that choice and uses the remaining functions for texts, colours and change marks.
 */
#include "wizard/steps/SubResultsRules.h"

#include "shell/kit/NumberFormat.h"
#include "shell/kit/Theme.h"

namespace ambio::SubResultsRules {

// Asking for an alternative that does not exist falls back to the plain solution, with altChosen
// false. sumAfter points into the result passed in, so the returned value must not outlive that
// result or be used after it changes.
Shown shown(const SubAlign::Result& result, bool useAlt) {
  if (useAlt && result.alt)
    return {true, result.alt->efficiency, &result.alt->sumAfter, result.alt->subDelayMs, result.alt->inverted};
  return {false, result.after, &result.sumAfter, result.delayMs, result.inverted};
}

// The comparison is exact, unlike delayChanged: 2.01 ms against a current 2.04 ms is not aligned
// here, though both read "2.0 ms". A chosen alternative never counts as aligned.
bool alreadyAligned(const SubAlign::Result& result, bool useAlt) {
  return !shown(result, useAlt).altChosen && result.delayMs == result.currentDelayMs &&
         result.inverted == result.currentInverted;
}

// The percentage is number + " %", never a bare % inside a format.
QString percent(double efficiency) { return formatNumber("%.0f", 100 * efficiency) + QStringLiteral(" %"); }
QString delay(double ms) { return formatNumber("%.1f ms", ms); }
QString polarityNow(bool inverted) { return inverted ? QStringLiteral("invertida") : QStringLiteral("normal"); }
QString polarityNew(bool inverted) { return inverted ? QStringLiteral("invertida (Ø)") : QStringLiteral("normal"); }
QString mainsDelay(double ms) { return formatNumber("+%.1f ms", ms); }
QColor newValueColor(bool changed) { return changed ? Theme::accent : Theme::text; }
// Comparing the written texts keeps the accent off a row whose two figures look the same: 2.01 and
// 2.04 give no change, 2.04 and 2.06 do, as "2.0 ms" and "2.1 ms".
bool delayChanged(double currentMs, double newMs) { return delay(currentMs) != delay(newMs); }

QString crossoverCaption(const HzRange& crossover) {
  return formatNumber("Zona de cruce medida: %.0f", crossover.lower) + formatNumber("–%.0f Hz. ", crossover.upper) +
         QStringLiteral("Donde la suma cae por debajo de los dos por separado, se están cancelando.");
}

// Dereferences alt without a check, so call it only when the result carries one. Efficiencies are
// fractions: an after of 0.62 is written as 62. The percent signs are added as plain text, outside
// the formats.
QString altWarning(const SubAlign::Result& result) {
  const auto& alt = *result.alt;
  return formatNumber("El subwoofer llega tarde: solo con su retardo la suma se queda en %.0f", 100 * result.after) +
         QStringLiteral(" %. ") + formatNumber("Retrasando todos los altavoces principales %.1f ms", alt.mainsDelayMs) +
         formatNumber(" llega al %.0f", 100 * alt.efficiency) + QStringLiteral(" %.");
}

QString altSwitchLabel(const SubAlign::Alternative& alt) {
  return formatNumber("Retrasar los principales %.1f ms", alt.mainsDelayMs);
}

}  // namespace ambio::SubResultsRules
