/*
 * Converts a configuration to and from JSON and checks that its numbers can be stored. Reading
 * demands the device, layout and settings, has fallbacks for the other fields, and throws on a
 * name it does not know, so the caller gets a whole configuration or an exception. Writing does
 * not check the numbers itself, so isFinite() has to be asked beforehand.
 */
#include "audio/SpeakerConfig.h"

#include <cmath>

namespace ambio {

bool SpeakerConfig::isFinite() const {
  if (!std::isfinite(masterDb)) return false;
  for (const auto& [speaker, s] : settings) {
    if (!std::isfinite(s.trimDb) || !std::isfinite(s.delayMs)) return false;
    for (const EQBand& b : s.eq)
      if (!std::isfinite(b.freq) || !std::isfinite(b.gainDb) || !std::isfinite(b.q)) return false;
  }
  return true;
}

json::Value SpeakerConfig::toJson() const {
  json::Array pairs;
  // Each speaker adds exactly two elements, key first; fromJson relies on this order and on the
  // even length.
  for (const auto& [speaker, setting] : settings) pairs.append(speaker.rawValue()).append(setting.toJson());
  json::Object o;
  o.add("deviceUID", deviceUID)
      .add("layout", layout.rawValue())
      .add("settings", std::move(pairs))
      .add("masterDb", masterDb)
      .add("processSystemAudio", processSystemAudio);
  if (targetCurve) o.add("targetCurve", targetCurve->rawValue());
  return o;
}

SpeakerConfig SpeakerConfig::fromJson(const QJsonValue& value, json::DateStyle dates) {
  const json::Reader r(value, dates);
  SpeakerConfig c;
  c.deviceUID = r.required<QString>("deviceUID");
  const auto layout = SpeakerLayout::fromRawValue(r.required<QString>("layout"));
  if (!layout) throw json::DecodeError("unknown layout");
  c.layout = *layout;
  const QJsonArray pairs = r.required<QJsonArray>("settings");
  // Checked before the loop, because pairs[i + 1] would otherwise run past the end for the last
  // key.
  if (pairs.size() % 2 != 0) throw json::DecodeError("settings without a value for every key");
  for (qsizetype i = 0; i < pairs.size(); i += 2) {
    const auto speaker = Speaker::fromRawValue(json::as<QString>(pairs[i]));
    if (!speaker) throw json::DecodeError("unknown speaker");
    c.settings.insert_or_assign(*speaker, SpeakerSetting::fromJson(pairs[i + 1], dates));
  }
  c.masterDb = r.value<double>("masterDb", 0);
  c.processSystemAudio = r.value<bool>("processSystemAudio", true);
  if (const auto curve = r.optional<QString>("targetCurve")) {
    c.targetCurve = TargetCurve::fromRawValue(*curve);
    // An unknown curve name is an error; only an absent one leaves the curve unset.
    if (!c.targetCurve) throw json::DecodeError("unknown target curve");
  }
  return c;
}

}  // namespace ambio
