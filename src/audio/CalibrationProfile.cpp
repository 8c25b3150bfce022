/*
 * Converts a calibration profile to and from JSON, with the speaker configuration converting
 * itself. Both directions must keep the same four keys, and reading passes the date style down.
 */
#include "audio/CalibrationProfile.h"

namespace ambio {

json::Value CalibrationProfile::toJson() const {
  json::Object o;
  o.add("id", id).add("name", name).add("config", config.toJson()).add("modified", modified);
  return o;
}

CalibrationProfile CalibrationProfile::fromJson(const QJsonValue& value, json::DateStyle dates) {
  const json::Reader r(value, dates);
  return CalibrationProfile{r.required<QUuid>("id"), r.required<QString>("name"),
                            SpeakerConfig::fromJson(r.raw("config"), dates),
                            r.required<platform::Date>("modified")};
}

}  // namespace ambio
