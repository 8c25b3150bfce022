#pragma once
// The configuration of one output interface.
#include <QJsonValue>
#include <QString>
#include <map>
#include <optional>

#include "audio/eq/TargetCurve.h"
#include "audio/model/Speaker.h"
#include "audio/model/SpeakerLayout.h"
#include "audio/model/SpeakerSetting.h"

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
  // Calls f with every number (master level, then each setting's) until it returns false;
  // false when it did.
  template <class F>
  bool allNumbers(F&& f) const {
    if (!f(masterDb)) return false;
    for (const auto& [speaker, s] : settings)
      if (!s.allNumbers(f)) return false;
    return true;
  }

  json::Value toJson() const;
  // The same value with each speaker's setting as `setting(speaker, value)` gives it, for
  // settings whose text was encoded before (json::Encoded).
  template <class F>
  json::Value toJson(F&& setting) const {
    json::Array pairs;
    for (const auto& [speaker, s] : settings) pairs.append(speaker.rawValue()).append(setting(speaker, s));
    return withSettings(std::move(pairs));
  }
  // "settings" is stored as an array alternating position and setting, ["L", {…}, "R", {…}];
  // a position given twice keeps its later setting. Throws json::DecodeError.
  static SpeakerConfig fromJson(const QJsonValue& value,
                                json::DateStyle dates = json::DateStyle::secondsSinceReference);

  friend bool operator==(const SpeakerConfig&, const SpeakerConfig&) = default;

 private:
  json::Value withSettings(json::Array settingPairs) const;
};

}  // namespace ambio
