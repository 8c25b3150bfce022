#pragma once
// The configuration of one output interface.
#include <QJsonValue>
#include <QString>
#include <map>
#include <optional>

#include "audio/Speaker.h"
#include "audio/SpeakerLayout.h"
#include "audio/SpeakerSetting.h"
#include "audio/TargetCurve.h"

namespace ambio {

struct AudioDevice;

struct SpeakerConfig {
  QString deviceUID;
  SpeakerLayout layout = SpeakerLayout::stereo;
  std::map<Speaker, SpeakerSetting> settings;  // carries no order of its own
  double masterDb = 0;  // added to every speaker's trim by the chain; not the master volume
  bool processSystemAudio = true;
  std::optional<TargetCurve> targetCurve;

  // A new configuration for a device: the layout's speakers take its output channels in order,
  // the S/PDIF and Reamp outputs left out and the ADAT ones after the others.
  static SpeakerConfig suggested(const AudioDevice& device, SpeakerLayout layout);

  // Every number (master level, trims, delays, band values) is finite: only such a
  // configuration can be stored, since JSON has no form for NaN or infinity.
  bool isFinite() const;

  json::Value toJson() const;
  // "settings" is stored as an array alternating position and setting, ["L", {…}, "R", {…}];
  // a position given twice keeps its later setting. Throws json::DecodeError.
  static SpeakerConfig fromJson(const QJsonValue& value,
                                json::DateStyle dates = json::DateStyle::secondsSinceReference);

  friend bool operator==(const SpeakerConfig&, const SpeakerConfig&) = default;
};

}  // namespace ambio
