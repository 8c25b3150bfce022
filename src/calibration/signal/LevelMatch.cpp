#include "calibration/signal/LevelMatch.h"

#include <algorithm>
#include <cmath>

#include "platform/text/Format.h"

namespace ambio {

namespace {

// The advice texts; the numbers sit between a prefix and a suffix.
const char* const kInlineAttenuator =
    "Necesita más de −40 dB y no tiene control de volumen: hace falta un atenuador en línea.";
const char* const kTurnAmpDown = "Necesita más de −40 dB: baja el volumen de su amplificador y vuelve a medir.";
const char* const kSoftCutPrefix = "Se atenúa ";
const char* const kSoftCutSuffix = " dB por software: si su amplificador tiene volumen, bájalo y ganarás resolución.";
const char* const kTooQuiet = "Suena demasiado bajo incluso con +12 dB: sube su amplificador.";
const char* const kSoftGainPrefix = "Se sube ";
const char* const kSoftGainSuffix = " dB por software (resta margen): mejor subir su amplificador.";

QString utf8(const char* text) { return QString::fromUtf8(text); }

std::vector<QString> warningsFor(double changeDb, bool noKnob) {
  std::vector<QString> warnings;
  if (changeDb < -40) {
    warnings.push_back(utf8(noKnob ? kInlineAttenuator : kTurnAmpDown));
  } else if (changeDb < -30 && !noKnob) {
    // −C lies in (30, 40]: truncating it is safe and never negative.
    warnings.push_back(utf8(kSoftCutPrefix) + platform::format("%.0f", std::trunc(-changeDb)) + utf8(kSoftCutSuffix));
  }
  if (changeDb > 12) {
    warnings.push_back(utf8(kTooQuiet));
  } else if (changeDb > 0.5) {
    warnings.push_back(utf8(kSoftGainPrefix) + platform::format("%.1f", changeDb) + utf8(kSoftGainSuffix));
  }
  return warnings;
}

double trimFor(double changeDb) {
  if (changeDb < -40) return -40;
  return platform::roundHalfAway(std::min(changeDb, 12.0), 0.5);
}

bool hasNumberBetween(const QString& text, const QString& prefix, const QString& suffix) {
  if (text.size() <= prefix.size() + suffix.size() || !text.startsWith(prefix) || !text.endsWith(suffix)) return false;
  bool isNumber = false;
  text.mid(prefix.size(), text.size() - prefix.size() - suffix.size()).toDouble(&isNumber);
  return isNumber;
}

}  // namespace

std::map<Speaker, LevelMatch> matchLevels(const std::vector<std::pair<Speaker, double>>& sensitivities,
                                          double lfeOffsetDb, const std::set<Speaker>& noKnob) {
  std::map<Speaker, LevelMatch> result;
  bool anyMain = false;
  double minDb = 0, maxDb = 0;
  for (const auto& [speaker, sensDb] : sensitivities) {
    if (speaker == Speaker::LFE) continue;
    minDb = anyMain ? std::min(minDb, sensDb) : sensDb;
    maxDb = anyMain ? std::max(maxDb, sensDb) : sensDb;
    anyMain = true;
  }
  if (!anyMain) return result;

  const double mainsGoalDb = minDb <= maxDb - 40 ? maxDb - 40 : minDb;
  const double lfeGoalDb = mainsGoalDb + lfeOffsetDb;
  for (const auto& [speaker, sensDb] : sensitivities) {
    const double goalDb = speaker == Speaker::LFE ? lfeGoalDb : mainsGoalDb;
    const double changeDb = goalDb - sensDb;
    result[speaker] = LevelMatch{trimFor(changeDb), goalDb, warningsFor(changeDb, noKnob.contains(speaker))};
  }
  return result;
}

bool isLevelMatchWarning(const QString& warning) {
  return warning == utf8(kInlineAttenuator) || warning == utf8(kTurnAmpDown) || warning == utf8(kTooQuiet) ||
         hasNumberBetween(warning, utf8(kSoftCutPrefix), utf8(kSoftCutSuffix)) ||
         hasNumberBetween(warning, utf8(kSoftGainPrefix), utf8(kSoftGainSuffix));
}

HzRange sensitivityBand(Speaker speaker) {
  return speaker == Speaker::LFE ? HzRange{30, 80} : HzRange{500, 2500};
}

}  // namespace ambio
