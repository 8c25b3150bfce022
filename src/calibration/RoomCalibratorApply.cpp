// Writing a calibration's results into the speaker configuration, always after a backup.
//
// The backup saves every plug-in's state into the store's configuration first, so the
// configuration is read again after it: a copy taken before would put the old plug-in states
// back. A result is written once: applying it again would back up the calibrated settings and
// leave nothing to undo.
#include <algorithm>
#include <cmath>

#include "audio/SpeakerStore.h"
#include "platform/text/Format.h"
#include "calibration/RoomCalibrator.h"

namespace ambio {

namespace {

constexpr double kMaxDelayMs = 50;

}  // namespace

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
    setting.delayMs = result.delayMs;
    setting.eq = result.bands;
    setting.eqEnabled = true;
  }
  config.targetCurve = settings_->target;
  speakers_.setConfig(std::move(config));
  applied_.set(true);
}

void RoomCalibrator::applySubAlignment() {
  if (*applied_ || !speakers_.config() || !*subResult_) return;
  backupBeforeWriting();
  if (!speakers_.config()) return;
  SpeakerConfig config = *speakers_.config();
  const SubAlign::Result& result = **subResult_;
  SpeakerSetting& sub = config.settings[Speaker::LFE];
  if (*subUseAlt_ && result.alt) {
    sub.delayMs = result.alt->subDelayMs;
    sub.invert = result.alt->inverted;
    for (const Speaker speaker : config.layout.speakers()) {
      if (speaker == Speaker::LFE) continue;
      SpeakerSetting& main = config.settings[speaker];
      main.delayMs = std::min(platform::roundHalfAway(main.delayMs + result.alt->mainsDelayMs, 0.1), kMaxDelayMs);
    }
  } else {
    sub.delayMs = result.delayMs;
    sub.invert = result.inverted;
  }
  speakers_.setConfig(std::move(config));
  applied_.set(true);
}

}  // namespace ambio
