#pragma once
// The calibration settings: which microphone, its correction file, the target curve and the
// limits of the equaliser fit, the number of microphone points, the first sweep level, and the
// user's choices about countdown, subwoofer level and speakers without a volume control.
// Stored as JSON under "calibration.settings.v1"; the speaker store reads its `target` as the
// last used target curve.
#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <set>
#include <vector>

#include "audio/eq/TargetCurve.h"
#include "audio/model/Speaker.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonValue.h"

namespace ambio {

struct CalibrationSettings {
  static inline const QString key = QStringLiteral("calibration.settings.v1");

  std::optional<QString> micUID;      // none: no microphone chosen
  int micChannel = 1;                 // 1-based input channel
  std::optional<QString> micCalPath;  // normally the copy in the application's folder
  TargetCurve target = TargetCurve::flat;
  double maxFrequency = 10000;        // Hz
  int positions = 3;                  // microphone points
  double levelDb = -20;               // first sweep level, dBFS
  int maxBands = 8;
  std::optional<int> countdownSec;    // none counts as 5
  std::optional<double> lfeOffsetDb;  // none counts as 10
  std::optional<std::vector<QString>> noKnob;  // raw values of speakers without a volume control

  // The speakers named by `noKnob`; names that are no speaker are dropped.
  std::set<Speaker> noKnobSpeakers() const;
  // The offset the subwoofer's level is matched with: `lfeOffsetDb`, 10 when absent.
  double lfeOffset() const { return lfeOffsetDb.value_or(10); }

  platform::json::Value toJson() const;
  // Every field written always is required; one missing or wrong field fails the whole record
  // (platform::json::DecodeError). Keys that are not fields are ignored.
  static CalibrationSettings fromJson(const QJsonValue& value,
                                      platform::json::DateStyle dates = platform::json::DateStyle::secondsSinceReference);

  // The stored settings, or the defaults when they are missing or do not decode.
  static CalibrationSettings load(const platform::UserDefaults& defaults);
  // Writes the settings; a value that cannot be encoded writes nothing.
  void save(platform::UserDefaults& defaults) const;

  friend bool operator==(const CalibrationSettings&, const CalibrationSettings&) = default;
};

}  // namespace ambio
