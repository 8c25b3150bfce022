/*
 * Works out how far each speaker must move to reach a common level, and what to tell the user
 * about it. One pass over the main speakers finds the quietest and the loudest, which fix the goal
 * for the mains and, by an offset, for the LFE. A second pass turns each distance to the goal into
 * a trim and advice, both from the same unrounded change. Advice stays a kind and a number until
 * its sentence is asked for.
 */
#include "calibration/signal/LevelMatch.h"

#include <algorithm>
#include <cmath>

#include "platform/text/Format.h"

namespace ambio {

namespace {

// The limits are strict: exactly −40 still counts as a software cut, and exactly −30 or 0.5 gives
// no advice.
std::vector<LevelAdvice> adviceFor(double changeDb, bool noKnob) {
  using Kind = LevelAdvice::Kind;
  std::vector<LevelAdvice> advice;
  if (changeDb < -40) {
    // Without a volume control there is no amplifier to turn down, so the −30 to −40 case below
    // stays silent for such speakers.
    advice.push_back({noKnob ? Kind::inlineAttenuator : Kind::turnAmplifierDown, changeDb});
  } else if (changeDb < -30 && !noKnob) {
    advice.push_back({Kind::softwareCut, changeDb});
  }
  if (changeDb > 12) {
    advice.push_back({Kind::tooQuiet, changeDb});
  } else if (changeDb > 0.5) {
    advice.push_back({Kind::softwareGain, changeDb});
  }
  return advice;
}

// −7.3 gives −7.5, and 15 gives 12.
double trimFor(double changeDb) {
  if (changeDb < -40) return -40;
  return platform::roundHalfAway(std::min(changeDb, 12.0), 0.5);
}

}  // namespace

std::map<Speaker, LevelMatch> matchLevels(const std::vector<std::pair<Speaker, double>>& sensitivities,
                                          double lfeOffsetDb, const std::set<Speaker>& noKnob) {
  std::map<Speaker, LevelMatch> result;
  bool anyMain = false;
  double minDb = 0, maxDb = 0;
  for (const auto& [speaker, sensDb] : sensitivities) {
    if (speaker == Speaker::LFE) continue;
    // The first main speaker seeds both extremes, so the initial zeros never compete with real
    // levels.
    minDb = anyMain ? std::min(minDb, sensDb) : sensDb;
    maxDb = anyMain ? std::max(maxDb, sensDb) : sensDb;
    anyMain = true;
  }
  if (!anyMain) return result;

  // Mains at 60 and 90 dB meet at 60. With 45 and 90 the goal is 50, so the loudest drops 40 and
  // the quietest is raised by 5.
  const double mainsGoalDb = minDb <= maxDb - 40 ? maxDb - 40 : minDb;
  const double lfeGoalDb = mainsGoalDb + lfeOffsetDb;
  for (const auto& [speaker, sensDb] : sensitivities) {
    const double goalDb = speaker == Speaker::LFE ? lfeGoalDb : mainsGoalDb;
    const double changeDb = goalDb - sensDb;
    result[speaker] = LevelMatch{trimFor(changeDb), goalDb, adviceFor(changeDb, noKnob.contains(speaker))};
  }
  return result;
}

QString LevelAdvice::text() const {
  const auto utf8 = [](const char* text) { return QString::fromUtf8(text); };
  switch (kind) {
    case Kind::inlineAttenuator:
      return utf8("Necesita más de −40 dB y no tiene control de volumen: hace falta un atenuador en línea.");
    case Kind::turnAmplifierDown:
      return utf8("Necesita más de −40 dB: baja el volumen de su amplificador y vuelve a medir.");
    case Kind::softwareCut:
      // −C lies in (30, 40]: truncating it is safe and never negative.
      return utf8("Se atenúa ") + platform::format("%.0f", std::trunc(-changeDb)) +
             utf8(" dB por software: si su amplificador tiene volumen, bájalo y ganarás resolución.");
    case Kind::tooQuiet:
      return utf8("Suena demasiado bajo incluso con +12 dB: sube su amplificador.");
    case Kind::softwareGain:
      return utf8("Se sube ") + platform::format("%.1f", changeDb) +
             utf8(" dB por software (resta margen): mejor subir su amplificador.");
  }
  return {};
}

std::vector<QString> texts(const std::vector<LevelAdvice>& advice) {
  std::vector<QString> list;
  for (const auto& a : advice) list.push_back(a.text());
  return list;
}

HzRange sensitivityBand(Speaker speaker) {
  return speaker == Speaker::LFE ? HzRange{30, 80} : HzRange{500, 2500};
}

}  // namespace ambio
