/*
 * Turns the calibration settings into a JSON record and back, and keeps that record in the user
 * defaults. toJson and fromJson must agree on key names and on which keys may be absent: empty
 * optionals are left out on writing and read back as empty. A new field read as required would
 * make records saved before it fail, and load would then return defaults for everything.
 */
#include "calibration/settings/CalibrationSettings.h"

#include <QJsonArray>

#include "platform/json/JsonWriter.h"

namespace ambio {

namespace json = platform::json;

std::set<Speaker> CalibrationSettings::noKnobSpeakers() const {
  std::set<Speaker> set;
  if (!noKnob) return set;
  // Works on a copy: names dropped here stay in noKnob and are written back by toJson.
  for (const auto& raw : *noKnob)
    if (const auto speaker = Speaker::fromRawValue(raw)) set.insert(*speaker);
  return set;
}

json::Value CalibrationSettings::toJson() const {
  json::Object o;
  if (micUID) o.add("micUID", *micUID);
  o.add("micChannel", micChannel);
  if (micCalPath) o.add("micCalPath", *micCalPath);
  o.add("target", target.rawValue())
      .add("maxFrequency", maxFrequency)
      .add("positions", positions)
      .add("levelDb", levelDb)
      .add("maxBands", maxBands);
  if (countdownSec) o.add("countdownSec", *countdownSec);
  if (lfeOffsetDb) o.add("lfeOffsetDb", *lfeOffsetDb);
  // An empty list is still written, as [], so it reads back as an empty list and not as absent.
  if (noKnob) {
    json::Array names;
    for (const auto& name : *noKnob) names.append(name);
    o.add("noKnob", std::move(names));
  }
  return o;
}

CalibrationSettings CalibrationSettings::fromJson(const QJsonValue& value, json::DateStyle dates) {
  const json::Reader r(value, dates);
  CalibrationSettings s;
  s.micUID = r.optional<QString>("micUID");
  s.micChannel = r.required<int>("micChannel");
  s.micCalPath = r.optional<QString>("micCalPath");
  const auto target = TargetCurve::fromRawValue(r.required<QString>("target"));
  // An unknown name does not fall back to flat; it rejects the record.
  if (!target) throw json::DecodeError("unknown target curve");
  s.target = *target;
  s.maxFrequency = r.required<double>("maxFrequency");
  s.positions = r.required<int>("positions");
  s.levelDb = r.required<double>("levelDb");
  s.maxBands = r.required<int>("maxBands");
  s.countdownSec = r.optional<int>("countdownSec");
  s.lfeOffsetDb = r.optional<double>("lfeOffsetDb");
  if (const auto names = r.optional<QJsonArray>("noKnob")) {
    std::vector<QString> list;
    // An element that is not a string fails the record, while a string naming no speaker passes
    // and is dropped later by noKnobSpeakers.
    for (const auto& name : *names) list.push_back(json::as<QString>(name));
    s.noKnob = std::move(list);
  }
  return s;
}

CalibrationSettings CalibrationSettings::load(const platform::UserDefaults& defaults) {
  const auto data = defaults.dataValue(key);
  if (!data) return {};
  return json::decodeRecord<CalibrationSettings>(*data).value_or(CalibrationSettings{});
}

void CalibrationSettings::save(platform::UserDefaults& defaults) const {
  if (const auto data = json::encodeRecord(*this)) defaults.set(key, *data);
}

}  // namespace ambio
