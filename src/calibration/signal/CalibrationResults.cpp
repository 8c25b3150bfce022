/*
 * Turns every requested speaker's captures into one result, in the caller's order, in two stages.
 * First each speaker is worked out alone: unusable captures are dropped, the remaining responses
 * averaged and equalised, and a level read from the corrected curve. Then trims, delays and
 * polarity run over the finished list, since each of them judges a speaker against the others.
 * These passes edit the results in place, skip those that are not ok, and append warnings, so
 * their order is also the order in which the user's warnings appear.
 */
#include "calibration/signal/CalibrationResults.h"

#include <algorithm>
#include <cmath>

#include "calibration/settings/CalibrationText.h"
#include "calibration/signal/AutoEQ.h"
#include "calibration/signal/LevelMatch.h"
#include "calibration/signal/MeasureDSP.h"
#include "platform/text/Format.h"

namespace ambio::CalibrationResults {

namespace {

using Calibration::SpeakerResult;
using Capture = SweepCapture;

constexpr double kNoisySnrDb = 30;
// Speed of sound, 343 m/s, per millisecond: 10 ms of flight is 3.43 m.
constexpr double kMetresPerMs = 0.343;
constexpr double kMaxDelayMs = 50;
constexpr double kEarlyWarningMs = 20;
// Ceiling on the bands whatever the settings ask for: 14 becomes 10, 6 stays 6.
constexpr int kMostBands = 10;

// Uses the capture's absolute time, not the arrival the delays are computed from. A result outside
// 0.3 to 30 m gives no distance: 0.5 ms would be 0.17 m. NaN fails both comparisons and gives none
// either.
std::optional<double> distanceM(const Capture& capture) {
  const double metres = capture.absoluteMs * kMetresPerMs;
  if (metres >= 0.3 && metres <= 30) return metres;
  return std::nullopt;
}

// Keeps the first rejected capture's SNR so the row still has a figure to show; 0 when nothing was
// captured at all.
SpeakerResult unheard(Speaker speaker, const std::vector<Capture>& captures) {
  SpeakerResult r{.speaker = speaker};
  r.snrDb = captures.empty() ? 0 : captures.front().snrDb;
  r.warnings.push_back(speakerUnheard());
  return r;
}

// `usable` must not be empty. `timed` points into it, or is null, which leaves arrival and
// distance unset.
SpeakerResult fitted(Speaker speaker, const std::vector<Capture>& usable, const Capture* timed,
                     const CalibrationSettings& settings) {
  const Capture& first = usable.front();
  std::vector<std::vector<double>> responses;
  for (const auto& c : usable) responses.push_back(c.response);

  SpeakerResult r{.speaker = speaker, .ok = true};
  // Averages power, not decibels: 0 dB and 10 dB give about 7.4 dB, not 5.
  r.measured = MeasureDSP::average(responses);
  const AutoEQ::Options options{.target = settings.target,
                                .maxBands = std::min(settings.maxBands, kMostBands),
                                .isLFE = speaker == Speaker::LFE,
                                .maxFrequency = settings.maxFrequency};
  AutoEQ::Fit fit = AutoEQ::fit(r.measured, options);
  r.bands = std::move(fit.bands);
  r.target = std::move(fit.target);
  r.corrected = std::move(fit.corrected);
  r.range = fit.range;
  // Read after equalisation, so the trims later account for what the bands add or remove.
  r.levelDb = MeasureDSP::bandLevel(r.corrected, fit.levelBand);
  // The response averages all usable captures, but SNR, polarity and the noise and clipping
  // warnings speak for the first one alone.
  r.snrDb = first.snrDb;
  r.inverted = first.inverted;
  // The distance and the arrival are of one measurement: a row never shows one without the other.
  if (timed) {
    r.arrivalMs = timed->arrivalMs;
    r.distanceM = distanceM(*timed);
  }
  if (first.snrDb < kNoisySnrDb)
    r.warnings.push_back(QString::fromUtf8("Medición con ruido (SNR ") + snrText(first.snrDb) + QStringLiteral(")."));
  if (first.micPeakDb > -1)
    r.warnings.push_back(QString::fromUtf8("El micrófono saturó: el resultado puede no ser fiable."));
  return r;
}

// The capture a speaker is timed by: its first usable one, or with `timingReference` its first
// usable one that was timed against the reference speaker; none when that arrival is no number.
const Capture* timedCapture(const std::vector<Capture>& usable, ArrivalBase base) {
  // The search ends at the first match: if its arrival is not finite, no later capture is tried.
  // The pointer returned is valid only while `usable` lives unchanged.
  const auto timed = std::ranges::find_if(
      usable, [base](const Capture& c) { return base == ArrivalBase::firstUsable || c.timedByReference; });
  if (timed == usable.end() || !std::isfinite(timed->arrivalMs)) return nullptr;
  return &*timed;
}

void matchTrims(std::vector<SpeakerResult>& results, const CalibrationSettings& settings) {
  std::vector<std::pair<Speaker, double>> levels;
  for (const auto& r : results)
    if (r.ok) levels.emplace_back(r.speaker, r.levelDb);
  const auto matched = matchLevels(levels, settings.lfeOffset(), settings.noKnobSpeakers());
  for (auto& r : results) {
    const auto it = matched.find(r.speaker);
    // Speakers that are not ok were never offered for matching, and an LFE alone matches nothing;
    // both keep the trim they had.
    if (it == matched.end()) continue;
    r.trimDb = it->second.trimDb;
    for (const auto& advice : it->second.advice) r.warnings.push_back(advice.text());
  }
}

// Every speaker is delayed to line up with the latest main speaker, at most by 50 ms. One whose
// arrival was not measured keeps its own delay, and says so.
void alignDelays(std::vector<SpeakerResult>& results) {
  // The LFE never sets the reference, so a late subwoofer cannot delay all the others. Without a
  // timed main speaker this stays empty and no delay is written.
  std::optional<double> latest;
  for (const auto& r : results)
    if (r.ok && r.speaker != Speaker::LFE && r.arrivalMs) latest = std::max(latest.value_or(*r.arrivalMs), *r.arrivalMs);
  for (auto& r : results) {
    if (r.ok && !r.arrivalMs) r.warnings.push_back(arrivalNotMeasured());
    if (!latest || !r.ok || !r.arrivalMs) continue;
    const double d = *latest - *r.arrivalMs;
    if (r.speaker != Speaker::LFE) {
      // Capped first, then rounded to 0.1 ms: with the latest at 12.34 ms, a speaker at 10 ms gets
      // 2.3 ms. The warning below states the uncapped lead, so 63 ms is reported while 50 is
      // applied.
      r.delayMs = d >= 0 ? platform::roundHalfAway(std::min(d, kMaxDelayMs), 0.1) : 0;
      if (d > kEarlyWarningMs)
        r.warnings.push_back(QString::fromUtf8("Llega ") + wholeNumberText(d) +
                             QString::fromUtf8(" ms antes que el más tardío: si no está mucho más cerca, otro "
                                               "altavoz tiene latencia interna (DSP). Se compensa igualmente."));
      continue;
    }
    // Unlike a main speaker, the LFE can arrive after the reference. A delay cannot move it
    // earlier, so it gets 0 and the warning: latest 12 ms, subwoofer 15 ms, 3 ms late.
    if (d >= 0) {
      r.delayMs = platform::roundHalfAway(std::min(d, kMaxDelayMs), 0.1);
    } else {
      r.delayMs = 0;
      // The sentence states whole milliseconds: under one it would say "unos 0 ms más tarde".
      if (-d >= 1)
        r.warnings.push_back(QString::fromUtf8("El subwoofer parece llegar unos ") + wholeNumberText(-d) +
                             QString::fromUtf8(" ms más tarde que el resto (latencia de su filtro o procesador; la "
                                               "estimación en graves es aproximada). Usa «Alinear subwoofer» para "
                                               "comprobar si suma bien con los frontales."));
    }
    // Only the LFE gets this far; its bass arrival is too approximate to show as a distance.
    r.distanceM = std::nullopt;
  }
}

// Warns only with a clear majority: at least three main speakers judged, two thirds agreeing.
void warnPolarity(std::vector<SpeakerResult>& results) {
  int n = 0;
  int k = 0;
  for (const auto& r : results)
    if (r.ok && r.speaker != Speaker::LFE && r.inverted) {
      ++n;
      if (*r.inverted) ++k;
    }
  // Of five judged speakers, four agreeing pass (12 ≥ 10) and three do not (9 < 10). An even split
  // never passes, so the majority below is always clear.
  if (n < 3 || 3 * std::max(k, n - k) < 2 * n) return;
  const bool majorityInverted = 2 * k > n;
  for (auto& r : results)
    if (r.ok && r.speaker != Speaker::LFE && r.inverted && *r.inverted != majorityInverted)
      r.warnings.push_back(
          QString::fromUtf8("Polaridad invertida respecto al resto: revisa el cable (+/−) de este altavoz."));
}

}  // namespace

std::vector<SpeakerResult> compute(const std::map<Speaker, std::vector<Capture>>& captures,
                                   const std::vector<Speaker>& order, const CalibrationSettings& settings,
                                   ArrivalBase arrivals) {
  std::vector<SpeakerResult> results;
  results.reserve(order.size());
  for (const Speaker speaker : order) {
    const auto it = captures.find(speaker);
    // Stands in for a speaker missing from the map, which is then handled like one with no
    // captures; declared here so that `all` can refer to it.
    const std::vector<Capture> none;
    const auto& all = it == captures.end() ? none : it->second;
    std::vector<Capture> usable;
    std::ranges::copy_if(all, std::back_inserter(usable), isUsable);
    if (usable.empty()) {
      results.push_back(unheard(speaker, all));
      continue;
    }
    results.push_back(fitted(speaker, usable, timedCapture(usable, arrivals), settings));
  }
  matchTrims(results, settings);
  alignDelays(results);
  warnPolarity(results);
  return results;
}

}  // namespace ambio::CalibrationResults
