#pragma once
// A named saved calibration of one interface.
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include "audio/model/SpeakerConfig.h"
#include "platform/json/Date.h"

namespace ambio {

struct CalibrationProfile {
  QUuid id = QUuid::createUuid();
  QString name;
  SpeakerConfig config;
  platform::Date modified = platform::Date::now();  // when its configuration last changed

  json::Value toJson() const;
  // The same value with `configValue` standing for the configuration (its text encoded before).
  json::Value toJson(json::Value configValue) const;
  // Every key is required. Throws json::DecodeError.
  static CalibrationProfile fromJson(const QJsonValue& value,
                                     json::DateStyle dates = json::DateStyle::secondsSinceReference);

  friend bool operator==(const CalibrationProfile&, const CalibrationProfile&) = default;
};

}  // namespace ambio
