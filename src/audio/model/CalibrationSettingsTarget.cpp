#include "audio/model/CalibrationSettingsTarget.h"

#include <QJsonArray>

#include "platform/json/JsonReader.h"

namespace ambio::CalibrationSettingsTarget {

namespace json = platform::json;

std::optional<TargetCurve> decode(const QByteArray& stored) {
  try {
    const json::Reader r(json::parse(stored));
    // Every field is read as the engine reads it, so that one bad field fails the whole record.
    r.optional<QString>("micUID");
    r.required<int>("micChannel");
    r.optional<QString>("micCalPath");
    const auto target = TargetCurve::fromRawValue(r.required<QString>("target"));
    r.required<double>("maxFrequency");
    r.required<int>("positions");
    r.required<double>("levelDb");
    r.required<int>("maxBands");
    r.optional<int>("countdownSec");
    r.optional<double>("lfeOffsetDb");
    if (const auto names = r.optional<QJsonArray>("noKnob"))
      for (const auto& name : *names) json::as<QString>(name);
    return target;
  } catch (const json::DecodeError&) {
    return std::nullopt;
  }
}

}  // namespace ambio::CalibrationSettingsTarget
