// Writing a calibration's results into the speaker configuration, always after a backup.
//
// The backup saves every plug-in's state into the store's configuration first, so the
// configuration is read again after it: a copy taken before would put the old plug-in states
// back. A result is written once: applying it again would back up the calibrated settings and
// leave nothing to undo.
#include <algorithm>

#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"

namespace ambio {

// A copy: saving the plug-in states replaces the store's configuration while the backup is taken.
void RoomCalibrator::backupBeforeWriting() {
  const SpeakerConfig current = *speakers_.config();
  saveBackup(current);
}

void RoomCalibrator::apply() {
  if (*applied_ || !speakers_.config()) return;
  backupBeforeWriting();
  if (!speakers_.config()) return;
  SpeakerConfig config = *speakers_.config();
  for (const auto& result : *results_) {
    if (!result.ok) continue;
    SpeakerSetting& setting = config.settings[result.speaker];
    setting.trimDb = result.trimDb;
    if (result.delayMs) setting.delayMs = *result.delayMs;
    setting.eq = result.bands;
    setting.eqEnabled = true;
  }
  config.targetCurve = settings_->target;
  speakers_.setConfig(std::move(config));
  applied_.set(true);
}

void RoomCalibrator::applySubAlignment() {
  if (*applied_ || !speakers_.config() || !subResult()) return;
  backupBeforeWriting();
  if (!speakers_.config()) return;
  speakers_.setConfig(subAlignment_.appliedTo(*speakers_.config()));
  applied_.set(true);
}

// Without a usable row there is nothing to write, and a backup would only replace the one that
// undoes the last calibration.
bool RoomCalibrator::applyLevels() {
  if (!speakers_.config() || std::ranges::none_of(levels(), &LevelResult::ok)) return false;
  backupBeforeWriting();
  if (!speakers_.config()) return false;
  speakers_.setConfig(levelAssistant_.appliedTo(*speakers_.config()));
  return true;
}

}  // namespace ambio
