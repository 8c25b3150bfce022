/*
 * Measures how loudly each speaker reaches the microphone, turns that into trims and
 * volume-control advice, and guides the user in turning amplifiers down. The level pass makes one
 * row per speaker and then matches the usable rows together; the rows in levels_ are what
 * everything else works from. The check pass repeats the sweeps against the rows' goals, the
 * volume-control assistant picks its speakers by their trims, and appliedTo copies the trims into
 * a configuration. So levelPass or show has to supply rows first. The passes are coroutines, and
 * the rows can change while they are suspended, so changes are made on a fresh copy and published
 * as a whole list.
 */
#include "calibration/LevelAssistant.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "calibration/MeasuringSteps.h"
#include "calibration/RoomCalibrator.h"
#include "calibration/settings/CalibrationText.h"
#include "calibration/signal/LevelMatch.h"
#include "calibration/signal/MeasureDSP.h"
#include "platform/async/Sleep.h"
#include "platform/math/Decibel.h"
#include "platform/text/Format.h"

namespace ambio {

using platform::Clock;

namespace {

// One speaker's row from its level measurement; usable when its SNR is at least 15 dB.
Calibration::LevelResult measuredRow(Speaker speaker, double sweepDb, const SweepCapture& capture) {
  Calibration::LevelResult row{.speaker = speaker};
  row.sweepDb = sweepDb;
  row.micPeakDb = capture.micPeakDb;
  row.snrDb = capture.snrDb;
  row.sensDb = MeasureDSP::bandLevel(capture.response, sensitivityBand(speaker));
  row.ok = isUsable(capture);
  // This warning has to go in first: levelPass shows the front one as the reason for the failure.
  if (!row.ok)
    row.measurementWarnings.push_back(QString::fromUtf8("Señal muy débil en el micrófono (SNR ") +
                                      snrText(row.snrDb) + QStringLiteral(")."));
  // A peak above −1 dB only adds a warning. The row stays usable if its SNR allows, and still
  // takes part in the matching.
  if (row.micPeakDb > -1)
    row.measurementWarnings.push_back(
        QString::fromUtf8("El micrófono satura incluso con el barrido al mínimo: baja su ganancia."));
  return row;
}

// Failed rows stay out, since their sensitivity is no real reading and would distort the matching
// of the others.
std::vector<std::pair<Speaker, double>> okSensitivities(const std::vector<Calibration::LevelResult>& rows) {
  std::vector<std::pair<Speaker, double>> pairs;
  for (const auto& row : rows)
    if (row.ok) pairs.emplace_back(row.speaker, row.sensDb);
  return pairs;
}

}  // namespace

double LevelAssistant::lfeOffsetDb() const { return calibrator_.settings().lfeOffset(); }

void LevelAssistant::clear() {
  levels_.set({});
  levelsChecked_.set(false);
  mainsUnmeasured_.reset();
}

// The rows are shown as given, without matching, so trims, goals and advice must already be filled
// in.
void LevelAssistant::show(std::vector<LevelResult> rows, bool checked) {
  levels_.set(std::move(rows));
  levelsChecked_.set(checked);
}

// ---- the level pass ----

QCoro::Task<> LevelAssistant::levelPass(platform::JobToken token) {
  RunProgress& progress = calibrator_.progress();
  progress.beginPass();
  // A new pass makes the earlier check void at once, but the old rows stay published until the
  // matching at the end. A cancelled pass therefore leaves them in place, marked as unchecked.
  levelsChecked_.set(false);
  mainsUnmeasured_.reset();
  std::vector<LevelResult> rows;
  bool mainMeasured = false;
  std::optional<QString> lastFailure;
  for (const auto& [speaker, channel] : calibrator_.targets()) {
    token.throwIfCancelled();
    progress.measuring(speaker, QString::fromUtf8("Nivel · ") + speaker.name());
    LevelResult row{.speaker = speaker};
    try {
      auto ranged = co_await steps_.autoRange(token, speaker, channel);
      row = measuredRow(speaker, ranged.first, ranged.second);
      // A completed sweep counts here even if it was too weak to use; the subwoofer channel does
      // not count as a main speaker.
      mainMeasured = mainMeasured || speaker != Speaker::LFE;
    } catch (const CalibrationFailure& failure) {
      // One speaker's failure becomes a row with its reason and the pass goes on. The message is
      // also what markDone reads below, which needs at least one warning in a row that is not ok.
      row.measurementWarnings = {failure.message()};
      lastFailure = failure.message();
    }
    // A sweep that failed or was not heard is no measurement: shown as failed, with its reason.
    progress.markDone(speaker, row.ok ? std::nullopt : std::optional(row.measurementWarnings.front()));
    rows.push_back(std::move(row));
  }
  progress.current.set(std::nullopt);
  // Holds the last failure's message only when no main speaker completed a sweep. It stays empty
  // if nothing failed, as when the subwoofer is the only target and is measured.
  if (!mainMeasured) mainsUnmeasured_ = lastFailure;

  // Matching takes the usable speakers together, so it has to wait until the loop has measured
  // them.
  levels_.set(matched(std::move(rows), lfeOffsetDb(), calibrator_.noKnobSpeakers()));
}

std::vector<LevelAssistant::LevelResult> LevelAssistant::matched(std::vector<LevelResult> rows, double lfeOffsetDb,
                                                                 const std::set<Speaker>& noKnob) {
  const auto matches = matchLevels(okSensitivities(rows), lfeOffsetDb, noKnob);
  for (auto& row : rows) {
    const auto match = matches.find(row.speaker);
    // A speaker that was not usable has no match and keeps its row as it was, with its warnings.
    if (match == matches.end()) continue;
    row.trimDb = match->second.trimDb;
    row.goalDb = match->second.goalDb;
    row.advice = match->second.advice;
  }
  return rows;
}

// ---- the check pass ----

QCoro::Task<> LevelAssistant::checkLevels(platform::JobToken token) {
  RunProgress& progress = calibrator_.progress();
  progress.beginPass();
  const auto channels = calibrator_.targets();
  const auto channelOf = [&channels](Speaker speaker) -> std::optional<int> {
    for (const auto& [s, channel] : channels)
      if (s == speaker) return channel;
    return std::nullopt;
  };
  // By index, reading the rows afresh: the user may change their advice meanwhile.
  for (std::size_t i = 0; i < levels_->size(); ++i) {
    // A copy, because the list may be replaced while the sweep below is awaited, which would leave
    // a reference dangling.
    const LevelResult row = (*levels_)[i];
    const auto channel = channelOf(row.speaker);
    if (!row.ok || !channel) continue;
    token.throwIfCancelled();
    progress.measuring(row.speaker, QString::fromUtf8("Comprobando · ") + row.speaker.name());
    if (!calibrator_.recorder()) throw CalibrationFailure("El micrófono no está grabando.");

    // The sweep plays at the level the level pass settled on for this speaker, so that both
    // readings are comparable.
    auto capture = co_await steps_.measure(token, *channel, row.speaker == Speaker::LFE, std::nullopt, row.sweepDb,
                                           std::nullopt, 1.5);
    const double levelDb = MeasureDSP::bandLevel(capture.response, sensitivityBand(row.speaker));
    // The trim is added by calculation to the measured level, and zero means the speaker lands on
    // its goal. A level of −32.3 dB with a trim of −4.5 and a goal of −37 gives 0.2, slightly too
    // loud.
    const double checkDb = platform::roundHalfAway(levelDb + row.trimDb - row.goalDb, 0.1);
    // The list may have been cleared or replaced during the sweep, so the row is looked at again.
    // Only checkDb is written, which keeps advice changed meanwhile.
    if (i < levels_->size() && (*levels_)[i].speaker == row.speaker) {
      auto rows = *levels_;
      rows[i].checkDb = checkDb;
      levels_.set(std::move(rows));
    }
    progress.markDone(row.speaker);
    co_await platform::sleepFor(token, Clock::fromMilliseconds(300));
  }
  progress.current.set(std::nullopt);
  levelsChecked_.set(true);
}

// ---- speakers without a volume control ----

std::vector<LevelAssistant::LevelResult> LevelAssistant::knobCandidates() const {
  const auto noKnob = calibrator_.noKnobSpeakers();
  std::vector<LevelResult> list;
  // Exactly −6 dB is not enough to be listed; the trim has to cut more than that.
  for (const auto& row : *levels_)
    if (row.ok && row.trimDb < -6 && !noKnob.contains(row.speaker)) list.push_back(row);
  // The subwoofer comes first, then the centre, then the rest, and within a group the largest cut.
  // L −7, R −9, C −6.5 and LFE −8 give LFE, C, R, L.
  const auto group = [](Speaker s) { return s == Speaker::LFE ? 0 : s == Speaker::C ? 1 : 2; };
  std::ranges::stable_sort(list, [&group](const LevelResult& a, const LevelResult& b) {
    if (group(a.speaker) != group(b.speaker)) return group(a.speaker) < group(b.speaker);
    return a.trimDb < b.trimDb;
  });
  return list;
}

void LevelAssistant::setNoKnob(Speaker speaker, bool noKnob) {
  auto set = calibrator_.noKnobSpeakers();
  if (noKnob)
    set.insert(speaker);
  else
    set.erase(speaker);
  std::vector<QString> raw;
  for (const Speaker s : set) raw.push_back(s.rawValue());
  // Sorted as text, so the stored list does not depend on the order of the set.
  std::ranges::sort(raw);
  calibrator_.editSettings([&raw](CalibrationSettings& s) { s.noKnob = raw; });

  // The advice follows the new set; trims and goals stay as measured.
  const auto matches = matchLevels(okSensitivities(*levels_), lfeOffsetDb(), set);
  auto rows = *levels_;
  for (auto& row : rows) {
    const auto match = matches.find(row.speaker);
    if (match == matches.end()) continue;
    row.advice = match->second.advice;
  }
  levels_.set(std::move(rows));
}

// ---- the volume-control assistant ----

QCoro::Task<> LevelAssistant::knobAssistant(platform::JobToken token) {
  // The list is fixed here: marking a speaker as having no control takes it out of
  // knobCandidates(), which would shift the positions during the loop.
  const auto candidates = knobCandidates();
  if (candidates.empty() || !calibrator_.recorder()) co_return;
  RunProgress& progress = calibrator_.progress();
  OutputEngine& output = calibrator_.output();
  progress.phase.set(Calibration::Phase::knobs());
  const auto noise = MeasureDSP::pinkNoise(131072);
  std::vector<Speaker> queue;
  for (const auto& c : candidates) queue.push_back(c.speaker);
  const auto channels = calibrator_.targets();

  const auto stopNoise = [this, &output] {
    output.setMeasurement(nullptr);
    assist_.set(std::nullopt);
  };
  try {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const LevelResult& candidate = candidates[i];
      const auto target = std::ranges::find(channels, candidate.speaker, &std::pair<Speaker, int>::first);
      if (target == channels.end()) continue;
      progress.current.set(candidate.speaker);
      // Until the first reading the display shows the whole cut: a trim of −8 dB means 8 dB to
      // come down.
      assist_.set(KnobAssist{queue, static_cast<int>(i), -candidate.trimDb, std::nullopt, false});
      // Cleared before the noise starts, or the answer given for the previous speaker would end
      // this one at once.
      knobAction_.reset();
      const auto gain = static_cast<float>(Decibel::toGain(candidate.sweepDb));
      // Channels count from 1 in the targets and from 0 in the measurement entry.
      output.setMeasurement(std::make_shared<OutputEngine::Measurement>(
          noise, std::vector<OutputEngine::Measurement::Entry>{{target->second - 1, 0, gain}}, true));
      co_await platform::sleepFor(token, Clock::fromMilliseconds(900));  // the room and the meter settle

      const KnobAction action = co_await followKnob(token, candidate);
      output.setMeasurement(nullptr);
      if (action == KnobAction::noKnob) setNoKnob(candidate.speaker, true);
      // Finishing leaves the remaining candidates as they are; any other action moves on to the
      // next.
      if (action == KnobAction::finish) break;
      co_await platform::sleepFor(token, Clock::fromMilliseconds(300));
    }
  } catch (const platform::Cancelled&) {
    // The noise would otherwise play on after the coroutine has ended, so it is stopped before the
    // exception goes further.
    stopNoise();
    throw;
  } catch (const std::exception&) {
    stopNoise();
    throw;
  }
  progress.current.set(std::nullopt);
  stopNoise();
}

// Publishes, every 0.2 s until the user acts, how many dB the playing speaker's amplifier still
// has to come down: the smoothed band power's fall since the first reading, against the cut the
// trim would otherwise make.
QCoro::Task<LevelAssistant::KnobAction> LevelAssistant::followKnob(platform::JobToken token,
                                                                   LevelResult candidate) {
  constexpr std::int64_t kWindow = 32768;
  const HzRange band = sensitivityBand(candidate.speaker);
  std::optional<double> referenceDb;
  double smoothedDb = 0;
  for (;;) {
    // Looked at before the cancellation, so an action already taken is returned even if the job is
    // cancelled in the same round.
    if (knobAction_) co_return *knobAction_;
    token.throwIfCancelled();
    const auto& recorder = calibrator_.recorder();
    // Takes the newest samples, ending at the last one written. The window is longer than the 0.2
    // s step at common rates (0.68 s at 48 kHz), so successive readings overlap. Without a
    // recorder or samples the round is skipped and tried again.
    const auto samples = recorder ? recorder->read(recorder->stamps().written - kWindow, kWindow) : std::nullopt;
    if (samples) {
      const double powerDb = MeasureDSP::bandPowerDb(*samples, band);
      // The first reading starts the average as it is, and later ones weigh 0.4. From −40 dB, a
      // reading of −45 moves it to −42.
      smoothedDb = referenceDb ? 0.4 * powerDb + 0.6 * smoothedDb : powerDb;
      if (!referenceDb) referenceDb = powerDb;
      auto assist = *assist_;
      if (assist) {
        // With a trim of −8 dB the first reading gives 8; once the average has fallen by 2 dB it
        // gives 6, and 0 means the amplifier is down far enough. A negative value means it was
        // turned down too far.
        assist->liveExcessDb = smoothedDb - *referenceDb - candidate.trimDb;
        assist->started = true;
        assist_.set(std::move(assist));
      }
    }
    co_await platform::sleepFor(token, Clock::fromMilliseconds(200));
  }
}

// ---- the trims it would write ----

SpeakerConfig LevelAssistant::appliedTo(SpeakerConfig config) const {
  // Speakers without a usable measurement keep the trim they had; a measured speaker missing from
  // the settings gets an entry. The configuration is a copy, so nothing is applied until the
  // caller uses the result.
  for (const auto& row : *levels_)
    if (row.ok) config.settings[row.speaker].trimDb = row.trimDb;
  return config;
}

}  // namespace ambio
