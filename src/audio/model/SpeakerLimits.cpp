/*
 * Checks a configuration against the ranges in two ways. One path reports the first value out of
 * range as a Spanish sentence and changes nothing; the other moves such values into range and
 * tells whether it had to. Both cover the same values, so a range added to one belongs in the
 * other too.
 */
#include "audio/model/SpeakerLimits.h"

#include <algorithm>
#include <cmath>

#include "platform/text/Format.h"

namespace ambio::SpeakerLimits {
namespace {

// A number with a minus sign (U+2212) when negative, and a plus when asked for.
QString number(double v, bool plus = false) {
  // The sign is written apart, so %g receives only the magnitude; it also drops trailing zeros,
  // giving "−40" for -40.0.
  if (v < 0) return QString::fromUtf8("−") + platform::format("%g", -v);
  return (plus && v > 0 ? QStringLiteral("+") : QString()) + platform::format("%g", v);
}

// "−40…+12 dB": a plus on a positive upper end when the range goes below 0.
QString rangeText(const Range& r, const char* unit) {
  // The lower end decides on the plus: −18 to 12 reads "−18…+12", while 0 to 50 reads "0…50".
  QString text = number(r.lowest) + QString::fromUtf8("…") + number(r.highest, r.lowest < 0);
  // Q has no unit and passes an empty string, which must not leave a trailing space.
  if (*unit) text += QLatin1Char(' ') + QString::fromUtf8(unit);
  return text;
}

// "<what> (<value> <unit>) está fuera de <range>.", with the first letter made upper case.
QString outside(const QString& what, double value, const Range& r, const char* unit) {
  QString valueText = number(value);
  if (*unit) valueText += QLatin1Char(' ') + QString::fromUtf8(unit);
  QString sentence = what + QStringLiteral(" (") + valueText + QStringLiteral(") está fuera de ") +
                     rangeText(r, unit) + QLatin1Char('.');
  // Callers pass the subject in lower case, "el nivel de L". The text is never empty here, since
  // the parentheses are already in it.
  sentence[0] = sentence[0].toUpper();
  return sentence;
}

// Stops at the first failure: trim, delay, then the bands in list order with gain before Q. A NaN
// counts as a failure, because contains() is false for it.
std::optional<QString> settingViolation(Speaker speaker, const SpeakerSetting& s) {
  const QString name = speaker.rawValue();
  if (!trimDb.contains(s.trimDb)) return outside(QStringLiteral("el nivel de ") + name, s.trimDb, trimDb, "dB");
  if (!delayMs.contains(s.delayMs)) return outside(QStringLiteral("el retardo de ") + name, s.delayMs, delayMs, "ms");
  for (std::size_t i = 0; i < s.eq.size(); ++i) {
    const EQBand& b = s.eq[i];
    // Bands are numbered from 1 in the sentence, so index 0 is "banda 1".
    const QString band = platform::format(" de la banda %zu de ", i + 1) + name;
    if (!gainDb.contains(b.gainDb)) return outside(QStringLiteral("la ganancia") + band, b.gainDb, gainDb, "dB");
    if (!q.contains(b.q)) return outside(QStringLiteral("la Q") + band, b.q, q, "");
  }
  return std::nullopt;
}

}  // namespace

double Range::clamp(double v, double fallback) const {
  // NaN is replaced first, since std::clamp compares and would hand it back unchanged. An infinity
  // needs no such step: it goes to the nearer end.
  return std::clamp(std::isnan(v) ? fallback : v, lowest, highest);
}

std::optional<QString> violation(const SpeakerConfig& config) {
  if (!masterDb.contains(config.masterDb))
    return outside(QStringLiteral("el nivel general"), config.masterDb, masterDb, "dB");
  // The map's order decides which speaker is named when several are out of range.
  for (const auto& [speaker, setting] : config.settings)
    if (auto why = settingViolation(speaker, setting)) return why;
  return std::nullopt;
}

QString tooManyBands(Speaker speaker, std::size_t count) {
  return speaker.rawValue() +
         platform::format(" tiene %zu bandas de EQ; el máximo es %zu.", count, SpeakerSetting::maxStoredBands);
}

bool clamp(SpeakerConfig& config) {
  bool changed = false;
  // Shared by all the fields below, so that one flag gathers every change.
  const auto hold = [&changed](double& v, const Range& r, double fallback) {
    const double held = r.clamp(v, fallback);
    // Compared bit for bit in effect: NaN never equals, and −0 stays −0.
    if (!(held == v)) {
      v = held;
      changed = true;
    }
  };
  // Default-constructed values supply the replacements for NaN, so these follow the initial values
  // of the structs: a NaN trim becomes 0.
  const SpeakerSetting defaults;
  const EQBand newBand;
  hold(config.masterDb, masterDb, 0);
  for (auto& [speaker, s] : config.settings) {
    hold(s.trimDb, trimDb, defaults.trimDb);
    hold(s.delayMs, delayMs, defaults.delayMs);
    for (EQBand& b : s.eq) {
      hold(b.gainDb, gainDb, newBand.gainDb);
      hold(b.q, q, newBand.q);
    }
  }
  return changed;
}

}  // namespace ambio::SpeakerLimits
