/*
 * Stores a calibration profile as a JSON object and reads it back, leaving the configuration's own
 * format to SpeakerConfig.
 */
#include "audio/model/CalibrationProfile.h"

namespace ambio {

json::Value CalibrationProfile::toJson() const { return toJson(config.toJson()); }

json::Value CalibrationProfile::toJson(json::Value configValue) const {
  json::Object o;
  o.add("id", id).add("name", name).add("config", std::move(configValue)).add("modified", modified);
  return o;
}

CalibrationProfile CalibrationProfile::fromJson(const QJsonValue& value, json::DateStyle dates) {
  const json::Reader r(value, dates);
  // Filled by position, so the order must follow the struct's fields; `dates` is passed on so that
  // the nested configuration reads dates in the same style.
  return CalibrationProfile{r.required<QUuid>("id"), r.required<QString>("name"),
                            SpeakerConfig::fromJson(r.raw("config"), dates),
                            r.required<platform::Date>("modified")};
}

}  // namespace ambio
