// The level side of a calibration run: the level pass and its matching, the check pass, the
// volume-control assistant and applying the trims alone. Main thread, inside the workflow's job;
// every wait suspends the job, and a cancelled job stops at its next suspension point.
#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/SpeakerStore.h"
#include "calibration/CalibrationText.h"
#include "calibration/LevelMatch.h"
#include "calibration/MeasureDSP.h"
#include "calibration/RoomCalibrator.h"
#include "platform/async/Sleep.h"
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
  if (!row.ok)
    row.warnings.push_back(QString::fromUtf8("Señal muy débil en el micrófono (SNR ") + wholeNumberText(row.snrDb) +
                           QStringLiteral(" dB)."));
  if (row.micPeakDb > -1)
    row.warnings.push_back(QString::fromUtf8("El micrófono satura incluso con el barrido al mínimo: baja su ganancia."));
  return row;
}

std::vector<std::pair<Speaker, double>> okSensitivities(const std::vector<Calibration::LevelResult>& rows) {
  std::vector<std::pair<Speaker, double>> pairs;
  for (const auto& row : rows)
    if (row.ok) pairs.emplace_back(row.speaker, row.sensDb);
  return pairs;
}

}  // namespace

// ---- the level pass ----

QCoro::Task<> RoomCalibrator::levelPass(platform::JobToken token) {
  beginPass();
  levelsChecked_.set(false);
  std::vector<LevelResult> rows;
  for (const auto& [speaker, channel] : targets()) {
    token.throwIfCancelled();
    current_.set(speaker);
    status_.set(QString::fromUtf8("Nivel · ") + speaker.name());
    LevelResult row{.speaker = speaker};
    try {
      auto ranged = co_await autoRange(token, speaker, channel);
      row = measuredRow(speaker, ranged.first, ranged.second);
    } catch (const Failure& failure) {
      row.warnings = {failure.message()};
    }
    // A sweep that failed or was not heard is no measurement: shown as failed, with its reason.
    markDone(speaker, row.ok ? std::nullopt : std::optional(row.warnings.front()));
    rows.push_back(std::move(row));
  }
  current_.set(std::nullopt);

  const auto matches = matchLevels(okSensitivities(rows), lfeOffsetDb(), noKnobSpeakers());
  for (auto& row : rows) {
    const auto match = matches.find(row.speaker);
    if (match == matches.end()) continue;
    row.trimDb = match->second.trimDb;
    row.goalDb = match->second.goalDb;
    row.warnings.insert(row.warnings.end(), match->second.warnings.begin(), match->second.warnings.end());
  }
  levels_.set(std::move(rows));
}

// ---- the check pass ----

QCoro::Task<> RoomCalibrator::checkLevels(platform::JobToken token) {
  beginPass();
  const auto channels = targets();
  const auto channelOf = [&channels](Speaker speaker) -> std::optional<int> {
    for (const auto& [s, channel] : channels)
      if (s == speaker) return channel;
    return std::nullopt;
  };
  // By index, reading the rows afresh: the user may change their advice meanwhile.
  for (std::size_t i = 0; i < levels_->size(); ++i) {
    const LevelResult row = (*levels_)[i];
    const auto channel = channelOf(row.speaker);
    if (!row.ok || !channel) continue;
    token.throwIfCancelled();
    current_.set(row.speaker);
    status_.set(QString::fromUtf8("Comprobando · ") + row.speaker.name());
    if (!recorder_) throw Failure("El micrófono no está grabando.");

    auto capture = co_await measure(token, *channel, row.speaker == Speaker::LFE, std::nullopt, row.sweepDb,
                                    std::nullopt, 1.5);
    const double levelDb = MeasureDSP::bandLevel(capture.response, sensitivityBand(row.speaker));
    const double checkDb = platform::roundHalfAway(levelDb + row.trimDb - row.goalDb, 0.1);
    if (i < levels_->size() && (*levels_)[i].speaker == row.speaker) {
      auto rows = *levels_;
      rows[i].checkDb = checkDb;
      levels_.set(std::move(rows));
    }
    markDone(row.speaker);
    co_await platform::sleepFor(token, Clock::fromMilliseconds(300));
  }
  current_.set(std::nullopt);
  levelsChecked_.set(true);
}

// ---- speakers without a volume control ----

std::vector<RoomCalibrator::LevelResult> RoomCalibrator::knobCandidates() const {
  const auto noKnob = noKnobSpeakers();
  std::vector<LevelResult> list;
  for (const auto& row : *levels_)
    if (row.ok && row.trimDb < -6 && !noKnob.contains(row.speaker)) list.push_back(row);
  const auto group = [](Speaker s) { return s == Speaker::LFE ? 0 : s == Speaker::C ? 1 : 2; };
  std::ranges::stable_sort(list, [&group](const LevelResult& a, const LevelResult& b) {
    if (group(a.speaker) != group(b.speaker)) return group(a.speaker) < group(b.speaker);
    return a.trimDb < b.trimDb;
  });
  return list;
}

void RoomCalibrator::setNoKnob(Speaker speaker, bool noKnob) {
  auto set = noKnobSpeakers();
  if (noKnob)
    set.insert(speaker);
  else
    set.erase(speaker);
  std::vector<QString> raw;
  for (const Speaker s : set) raw.push_back(s.rawValue());
  std::ranges::sort(raw);
  editSettings([&raw](Settings& s) { s.noKnob = raw; });

  // The advice follows the new set; trims and goals stay as measured.
  const auto matches = matchLevels(okSensitivities(*levels_), lfeOffsetDb(), set);
  auto rows = *levels_;
  for (auto& row : rows) {
    const auto match = matches.find(row.speaker);
    if (match == matches.end()) continue;
    std::erase_if(row.warnings, isLevelMatchWarning);
    row.warnings.insert(row.warnings.end(), match->second.warnings.begin(), match->second.warnings.end());
  }
  levels_.set(std::move(rows));
}

// ---- the volume-control assistant ----

QCoro::Task<> RoomCalibrator::knobAssistant(platform::JobToken token) {
  const auto candidates = knobCandidates();
  if (candidates.empty() || !recorder_) co_return;
  phase_.set(Phase::knobs());
  const auto noise = MeasureDSP::pinkNoise(131072);
  std::vector<Speaker> queue;
  for (const auto& c : candidates) queue.push_back(c.speaker);
  const auto channels = targets();

  const auto stopNoise = [this] {
    output_.setMeasurement(nullptr);
    assist_.set(std::nullopt);
  };
  try {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const LevelResult& candidate = candidates[i];
      const auto target = std::ranges::find(channels, candidate.speaker, &std::pair<Speaker, int>::first);
      if (target == channels.end()) continue;
      current_.set(candidate.speaker);
      assist_.set(KnobAssist{queue, static_cast<int>(i), -candidate.trimDb, std::nullopt, false});
      knobAction_.reset();
      const auto gain = static_cast<float>(std::pow(10.0, candidate.sweepDb / 20.0));
      output_.setMeasurement(std::make_shared<OutputEngine::Measurement>(
          noise, std::vector<OutputEngine::Measurement::Entry>{{target->second - 1, 0, gain}}, true));
      co_await platform::sleepFor(token, Clock::fromMilliseconds(900));  // the room and the meter settle

      const KnobAction action = co_await followKnob(token, candidate);
      output_.setMeasurement(nullptr);
      if (action == KnobAction::noKnob) setNoKnob(candidate.speaker, true);
      if (action == KnobAction::finish) break;
      co_await platform::sleepFor(token, Clock::fromMilliseconds(300));
    }
  } catch (const platform::Cancelled&) {
    stopNoise();
    throw;
  } catch (const std::exception&) {
    stopNoise();
    throw;
  }
  current_.set(std::nullopt);
  stopNoise();
}

// Publishes, every 0.2 s until the user acts, how many dB the playing speaker's amplifier still
// has to come down: the smoothed band power's fall since the first reading, against the cut the
// trim would otherwise make.
QCoro::Task<RoomCalibrator::KnobAction> RoomCalibrator::followKnob(platform::JobToken token,
                                                                   LevelResult candidate) {
  constexpr std::int64_t kWindow = 32768;
  const HzRange band = sensitivityBand(candidate.speaker);
  std::optional<double> referenceDb;
  double smoothedDb = 0;
  for (;;) {
    if (knobAction_) co_return *knobAction_;
    token.throwIfCancelled();
    const auto samples = recorder_ ? recorder_->read(recorder_->stamps().written - kWindow, kWindow) : std::nullopt;
    if (samples) {
      const double powerDb = MeasureDSP::bandPowerDb(*samples, band);
      smoothedDb = referenceDb ? 0.4 * powerDb + 0.6 * smoothedDb : powerDb;
      if (!referenceDb) referenceDb = powerDb;
      auto assist = *assist_;
      if (assist) {
        assist->liveExcessDb = smoothedDb - *referenceDb - candidate.trimDb;
        assist->started = true;
        assist_.set(std::move(assist));
      }
    }
    co_await platform::sleepFor(token, Clock::fromMilliseconds(200));
  }
}

// ---- applying the trims alone ----

void RoomCalibrator::applyLevels() {
  if (!speakers_.config()) return;
  saveBackup(*speakers_.config());
  // Read again: the backup has just saved every plug-in's state into the store's configuration.
  const auto& config = speakers_.config();
  if (!config) return;
  SpeakerConfig changed = *config;
  for (const auto& row : *levels_)
    if (row.ok) changed.settings[row.speaker].trimDb = row.trimDb;
  speakers_.setConfig(std::move(changed));
}

}  // namespace ambio
