/*
 * Keeps the calibration settings, the speaker configuration and its backups in step, and works out
 * which channels a run measures. A settings change is saved first, and a new target curve is then
 * copied into the configuration; in the other direction, the speaker store's signals renew the
 * flag that says whether a backup exists. Configuration changes are made on a copy and handed to
 * the store whole. The channel queries read the current configuration on each call, so they keep
 * nothing that could go stale.
 */
#include "calibration/RoomCalibrator.h"

#include <QUuid>
#include <algorithm>
#include <iterator>

#include "audio/AudioSystem.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/settings/CalibrationBackups.h"
#include "platform/fft/RealFFT.h"

namespace ambio {

const QString& RoomCalibrator::micDenied() {
  static const QString text =
      QString::fromUtf8("macOS no permite usar el micrófono. Ajustes del Sistema → Privacidad y seguridad → "
                        "Micrófono → activa ") +
      QStringLiteral("Tessaro Ambio") + QStringLiteral(".");
  return text;
}

RoomCalibrator::RoomCalibrator(OutputEngine& output, SpeakerStore& speakers, std::function<void()> savePluginStates,
                               platform::UserDefaults& defaults, QObject* parent)
    : CalibratorSignals(parent),
      output_(output),
      savePluginStates_(std::move(savePluginStates)),
      outputRunning_([&output] { return output.stats().running; }),
      speakers_(speakers),
      defaults_(defaults) {
  // A target curve stored with the configuration replaces the one in the settings, so the
  // calibrator starts on the curve this configuration carries.
  if (const auto& config = speakers_.config(); config && config->targetCurve) {
    const TargetCurve curve = *config->targetCurve;
    editSettings([curve](Settings& s) { s.target = curve; });
  }
  if (settings_->micCalPath) micCal_.set(MicCalibration::load(settings_->micCalPath->toStdString()));

  // backup() looks at the configuration, the profiles and the active profile, so a change in any
  // of the three can alter its answer. The direct call after the connections sets the first value.
  connect(&speakers_, &SpeakerStore::configChanged, this, &RoomCalibrator::refreshHasBackup);
  connect(&speakers_, &SpeakerStore::profilesChanged, this, &RoomCalibrator::refreshHasBackup);
  connect(&speakers_, &SpeakerStore::activeProfileIDChanged, this, &RoomCalibrator::refreshHasBackup);
  refreshHasBackup();
  knobCandidates_.follow(levelAssistant_.levels());
  knobCandidates_.follow(settings_);
  subAlignTargets_.follow(&speakers_, &SpeakerStore::configChanged);
  // What the calibrator starts with is no change.
  changes_.forget();
}

RoomCalibrator::RoomCalibrator(AudioSystem& audio, SpeakerStore& speakers, platform::UserDefaults& defaults,
                               QObject* parent)
    : RoomCalibrator(audio.output(), speakers, [&audio] { audio.rack().saveAllPluginStates(); }, defaults, parent) {
  // Runs after the delegated constructor and replaces its test, which asked the output alone, with
  // the audio system's own running state. The lambda holds a reference, so the audio system has to
  // outlive this object.
  outputRunning_ = [&audio] { return audio.stats().running; };
}

RoomCalibrator::~RoomCalibrator() {
  // The job is abandoned with this object; a calibrator that goes away mid-run must not leave
  // the interface silent in measuring mode.
  task_.cancel();
  // A recorder can be open for the meter with no run going on. It is closed then too, but
  // measuring mode is ended only for a run.
  if (*busy_ || recorder()) {
    if (*busy_) output_.endMeasuring();
    microphone_.close();
  }
  // The long transforms' plans (about 9 MB at 2^20 points) served this calibration's analyses;
  // a calibrator that goes away gives back those no analysis still uses.
  platform::RealFFT::releaseIdlePlans();
}

// ---- settings ----

void RoomCalibrator::setSettings(Settings settings) {
  // Copied before the new value overwrites it, because the save rule compares the old and the new
  // target.
  const Settings before = *settings_;
  settings_.set(std::move(settings));
  applySaveRule(before);
}

// Settings are saved on every call, but the speaker store is touched only when the target curve
// differs from `before`. With a configuration the curve goes into it; without one the store is
// just told to save.
void RoomCalibrator::applySaveRule(const Settings& before) {
  settings_->save(defaults_);
  const TargetCurve target = settings_->target;
  if (target == before.target) return;
  const auto& config = speakers_.config();
  // A configuration that already holds this curve is not set again. One with no curve compares as
  // different and receives it.
  if (config && config->targetCurve == target) return;
  if (!config) {
    speakers_.save();
    return;
  }
  SpeakerConfig changed = *config;
  changed.targetCurve = target;
  speakers_.setConfig(std::move(changed));
}

void RoomCalibrator::setCountdownSeconds(int seconds) {
  editSettings([seconds](Settings& s) { s.countdownSec = seconds; });
}

void RoomCalibrator::setLfePlus10(bool on) {
  // Writes exactly 10 or 0 dB, so any other offset in the settings is lost when this is switched.
  editSettings([on](Settings& s) { s.lfeOffsetDb = on ? 10.0 : 0.0; });
}

// ---- views of the configuration ----

std::vector<MicPattern::Point> RoomCalibrator::micPoints() const {
  const auto points = MicPattern::first(settings_->positions);
  return {points.begin(), points.end()};
}

std::vector<Speaker> RoomCalibrator::pluginsInUse() const {
  std::vector<Speaker> list;
  const auto& config = speakers_.config();
  if (!config) return list;
  for (const Speaker speaker : config->layout.speakers()) {
    const auto it = config->settings.find(speaker);
    if (it == config->settings.end()) continue;
    // One slot that is not bypassed is enough to list a speaker; with no slots, or with all of
    // them bypassed, it is left out.
    if (std::ranges::any_of(it->second.plugins, [](const PluginSlot& slot) { return !slot.bypass; }))
      list.push_back(speaker);
  }
  return list;
}

std::set<Speaker> RoomCalibrator::noKnobSpeakers() const { return settings_->noKnobSpeakers(); }

std::vector<std::pair<Speaker, int>> RoomCalibrator::targets() const {
  std::vector<std::pair<Speaker, int>> list;
  const auto& config = speakers_.config();
  if (!config) return list;
  for (const Speaker speaker : config->layout.speakers()) {
    const auto it = config->settings.find(speaker);
    // A speaker without settings is treated as channel 0, which means no output, and is skipped.
    // The list keeps the layout's order, which the choice of a reference channel relies on.
    const int channel = it == config->settings.end() ? 0 : it->second.channel;
    if (channel > 0) list.emplace_back(speaker, channel);
  }
  return list;
}

std::optional<int> RoomCalibrator::referenceChannel() const {
  std::set<Speaker> all;
  for (const auto& target : targets()) all.insert(target.first);
  return referenceChannelAmong(all);
}

// Prefers C, then L, then the first speaker in layout order that is not LFE. With L on 1, R on 2
// and LFE on 4 the answer is 1; with R and LFE it is 2; with LFE alone there is none.
std::optional<int> RoomCalibrator::referenceChannelAmong(const std::set<Speaker>& speakers) const {
  std::vector<std::pair<Speaker, int>> list;
  std::ranges::copy_if(targets(), std::back_inserter(list), [&](const auto& t) { return speakers.contains(t.first); });
  for (const Speaker wanted : {Speaker(Speaker::C), Speaker(Speaker::L)})
    for (const auto& [speaker, channel] : list)
      if (speaker == wanted) return channel;
  for (const auto& [speaker, channel] : list)
    if (speaker != Speaker::LFE) return channel;
  return std::nullopt;
}

// ---- backups ----

std::optional<SpeakerConfig> RoomCalibrator::backup(const QString& deviceUID) const {
  const auto& config = speakers_.config();
  // Answers only for the device of the current configuration; another UID gets nothing, even if a
  // backup is stored for it.
  if (!config || config->deviceUID != deviceUID) return std::nullopt;
  const auto& profiles = speakers_.profiles();
  const std::optional<QUuid> first = profiles.empty() ? std::nullopt : std::optional<QUuid>(profiles.front().id);
  return CalibrationBackups::find(CalibrationBackups::load(defaults_).backups, *config, speakers_.activeProfileID(),
                                  first);
}

void RoomCalibrator::saveBackup(const SpeakerConfig& config) {
  // The callback may be empty, and calling an empty std::function would throw.
  if (savePluginStates_) savePluginStates_();
  CalibrationBackups::store(defaults_, CalibrationBackups::keyFor(config.deviceUID, speakers_.activeProfileID()),
                            config);
  // The backup goes into the defaults, not the speaker store, so none of the connected signals
  // would renew the flag.
  refreshHasBackup();
}

void RoomCalibrator::refreshHasBackup() {
  const auto& config = speakers_.config();
  hasBackup_.setIfChanged(config && backup(config->deviceUID).has_value());
}

void RoomCalibrator::restoreBackup() {
  const auto& config = speakers_.config();
  if (!config) return;
  const auto stored = backup(config->deviceUID);
  if (!stored) return;
  speakers_.setConfig(CalibrationBackups::restored(*config, *stored));
  // Cleared only once a stored configuration has been put back; the early returns leave the flag
  // as it was.
  applied_.set(false);
}

}  // namespace ambio
