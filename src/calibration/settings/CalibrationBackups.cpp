/*
 * Keeps copies of speaker configurations in the user defaults as one JSON map, finds the copy that
 * fits the current interface and calibration, and merges it back. Writing is a read-modify-write:
 * store decodes the whole map through load, replaces one entry and encodes everything again. find
 * and restored touch no storage; they return new values and leave applying them to the caller.
 */
#include "calibration/settings/CalibrationBackups.h"

#include <QJsonObject>

#include "audio/model/SpeakerLimits.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

namespace ambio::CalibrationBackups {

namespace json = platform::json;

QString keyFor(const QString& deviceUID, const std::optional<QUuid>& activeProfileID) {
  if (!activeProfileID) return deviceUID;
  // QUuid prints lower-case hex and the map compares keys exactly, so without toUpper the entries
  // already stored in upper case would no longer be found.
  return deviceUID + QLatin1Char('#') + activeProfileID->toString(QUuid::WithoutBraces).toUpper();
}

Loaded load(const platform::UserDefaults& defaults) {
  Loaded loaded;
  const auto stored = defaults.value(key);
  // An absent value is no loss: droppedSome stays false, so store sets nothing aside.
  if (!stored) return loaded;
  const auto data = stored->toData();
  QJsonObject object;
  try {
    if (!data) throw json::DecodeError("not data");
    object = json::as<QJsonObject>(json::parse(*data));
  } catch (const json::DecodeError&) {
    loaded.droppedSome = true;
    return loaded;
  }
  for (auto it = object.begin(); it != object.end(); ++it) {
    try {
      SpeakerConfig backup = SpeakerConfig::fromJson(it.value());
      SpeakerLimits::clamp(backup);  // restoring one writes its values into the configuration
      loaded.backups.insert_or_assign(it.key(), std::move(backup));
    } catch (const json::DecodeError&) {
      loaded.droppedSome = true;
    }
  }
  return loaded;
}

void store(platform::UserDefaults& defaults, const QString& backupKey, const SpeakerConfig& config) {
  auto loaded = load(defaults);
  loaded.backups.insert_or_assign(backupKey, config);
  json::Object object;
  for (const auto& [k, backup] : loaded.backups) object.add(k, backup.toJson());
  const auto data = json::encode(object);
  if (!data) return;
  std::vector<std::pair<QString, platform::DefaultsValue>> writes;
  // load left the failing entries out, so the new map would erase them; the old value goes into
  // the same set call as its replacement.
  if (loaded.droppedSome && !defaults.contains(unreadableKey))
    if (auto old = defaults.value(key)) writes.emplace_back(unreadableKey, std::move(*old));
  writes.emplace_back(key, *data);
  defaults.set(std::move(writes));
}

std::optional<SpeakerConfig> find(const Map& backups, const SpeakerConfig& current,
                                  const std::optional<QUuid>& activeProfileID,
                                  const std::optional<QUuid>& firstProfileID) {
  if (const auto it = backups.find(keyFor(current.deviceUID, activeProfileID)); it != backups.end())
    return it->second;
  // With P1 first and active, "dev#P1" is tried, then "dev"; with P2 active the search ends here.
  // With neither, the second lookup repeats the first and misses again.
  if (firstProfileID != activeProfileID) return std::nullopt;
  if (const auto it = backups.find(current.deviceUID); it != backups.end()) return it->second;
  return std::nullopt;
}

SpeakerConfig restored(const SpeakerConfig& current, const SpeakerConfig& backup) {
  SpeakerConfig config = current;
  for (const Speaker speaker : current.layout.speakers()) {
    const auto old = backup.settings.find(speaker);
    // A speaker missing from the backup is reset to defaults, not left as it is now.
    const SpeakerSetting from = old != backup.settings.end() ? old->second : SpeakerSetting{};
    SpeakerSetting& setting = config.settings[speaker];  // a default setting when absent
    setting.trimDb = from.trimDb;
    setting.delayMs = from.delayMs;
    setting.invert = from.invert;
    setting.eqEnabled = from.eqEnabled;
    setting.eq = from.eq;
  }
  return config;
}

}  // namespace ambio::CalibrationBackups
