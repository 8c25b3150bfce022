/*
 * Converts a configuration to its stored JSON object and back. Both toJson forms build the
 * alternating settings array first and leave the surrounding keys to withSettings. Reading is
 * strict about names: an unknown layout, speaker or target curve fails the whole decode, so no
 * partly read configuration is returned.
 */
#include "audio/model/SpeakerConfig.h"

#include <cmath>

namespace ambio {

bool SpeakerConfig::isFinite() const {
  return allNumbers([](double v) { return std::isfinite(v); });
}

// Speakers compare through their Case value, so the map yields its settings in enumerator order,
// whatever order they were added in.
json::Value SpeakerConfig::toJson() const {
  return toJson([](Speaker, const SpeakerSetting& s) { return s.toJson(); });
}

json::Value SpeakerConfig::withSettings(json::Array settingPairs) const {
  json::Object o;
  o.add("deviceUID", deviceUID)
      .add("layout", layout.rawValue())
      .add("settings", std::move(settingPairs))
      .add("masterDb", masterDb)
      .add("processSystemAudio", processSystemAudio);
  // Left out when unset, which reads back as no curve.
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
  // Checked before the loop, because each step reads pairs[i + 1].
  if (pairs.size() % 2 != 0) throw json::DecodeError("settings without a value for every key");
  for (qsizetype i = 0; i < pairs.size(); i += 2) {
    const auto speaker = Speaker::fromRawValue(json::as<QString>(pairs[i]));
    if (!speaker) throw json::DecodeError("unknown speaker");
    try {
      // An earlier duplicate must still decode, even though the later one replaces it.
      c.settings.insert_or_assign(*speaker, SpeakerSetting::fromJson(pairs[i + 1], dates));
    } catch (SpeakerSetting::TooManyBands& tooMany) {
      tooMany.speaker = *speaker;  // so that a refusal can name it
      // The bare throw passes on the same exception object, with the speaker just set.
      throw;
    }
  }
  c.masterDb = r.value<double>("masterDb", 0);
  c.processSystemAudio = r.value<bool>("processSystemAudio", true);
  if (const auto curve = r.optional<QString>("targetCurve")) {
    c.targetCurve = TargetCurve::fromRawValue(*curve);
    if (!c.targetCurve) throw json::DecodeError("unknown target curve");
  }
  return c;
}

}  // namespace ambio
