#include "audio/store/SpeakerStore.h"

#include "audio/model/SpeakerLimits.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"
#include "platform/json/Uuid.h"

namespace ambio {

using platform::DefaultsDictionary;
using platform::DefaultsValue;

namespace {

QString defaultName(SpeakerLayout layout) { return QStringLiteral("Sala ") + layout.rawValue(); }

// The JSON object stored as data under a key, or none when it is not such an object.
std::optional<QJsonObject> storedObject(const std::optional<DefaultsValue>& stored) {
  const auto bytes = stored ? stored->toData() : std::nullopt;
  if (!bytes) return std::nullopt;
  try {
    const QJsonValue value = json::parse(*bytes);
    if (value.isObject()) return value.toObject();
  } catch (const json::DecodeError&) {
  }
  return std::nullopt;
}

}  // namespace

SpeakerStore::SpeakerStore(platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {
  config_.forwardChanges(this, &SpeakerStore::configChanged);
  applyMessage_.forwardChanges(this, &SpeakerStore::applyMessageChanged);
  profiles_.forwardChanges(this, &SpeakerStore::profilesChanged);
  activeProfileID_.forwardChanges(this, &SpeakerStore::activeProfileIDChanged);
  load();
}

void SpeakerStore::load() {
  loadByDevice();
  loadProfiles();
  loadActive();
  loadConfig();
}

// A configuration that cannot be read leaves the store without one, as on a first launch, so the
// first choice of an interface would write over it: its text is kept aside at once, and the
// window says where.
void SpeakerStore::loadConfig() {
  const auto stored = defaults_.value(key);
  if (!stored) return;
  const auto bytes = stored->toData();
  if (auto config = bytes ? json::decodeRecord<SpeakerConfig>(*bytes) : std::nullopt) {
    SpeakerLimits::clamp(*config);
    setConfig(std::move(*config));
    return;
  }
  const QString copyKey = key + unreadableSuffix;
  // Kept once: a copy from an earlier start is the older one, from before anything replaced it.
  if (!defaults_.contains(copyKey)) defaults_.set(copyKey, *stored);
  unreadableConfigCopy_ = copyKey;
}

// Entry by entry: one unreadable entry drops only itself, and the stored bytes are kept aside
// before the next save rewrites the key without it.
void SpeakerStore::loadEntries(const QString& storedKey,
                               const std::function<bool(const QString&, const QJsonValue&)>& read) {
  const auto stored = defaults_.value(storedKey);
  if (!stored) return;
  const auto object = storedObject(stored);
  bool complete = object.has_value();
  if (object) {
    for (auto it = object->begin(); it != object->end(); ++it) {
      try {
        if (!read(it.key(), it.value())) complete = false;
      } catch (const json::DecodeError&) {
        complete = false;
      }
    }
  }
  if (!complete) unreadable_.insert_or_assign(storedKey, *stored);
}

void SpeakerStore::loadByDevice() {
  loadEntries(byDeviceKey, [this](const QString& uid, const QJsonValue& value) {
    SpeakerConfig config = SpeakerConfig::fromJson(value);
    SpeakerLimits::clamp(config);
    byDevice_.insert_or_assign(uid, std::move(config));
    return true;
  });
}

// Calibration by calibration within an interface's list, as for the entries themselves.
void SpeakerStore::loadProfiles() {
  loadEntries(profilesKey, [this](const QString& uid, const QJsonValue& value) {
    if (!value.isArray()) return false;
    bool whole = true;
    std::vector<CalibrationProfile> list;
    for (const QJsonValue& entry : value.toArray()) {
      try {
        list.push_back(CalibrationProfile::fromJson(entry));
        SpeakerLimits::clamp(list.back().config);
      } catch (const json::DecodeError&) {
        whole = false;
      }
    }
    allProfiles_.insert_or_assign(uid, std::move(list));
    return whole;
  });
}

void SpeakerStore::loadActive() {
  const auto dictionary = defaults_.dictionaryValue(activeKey);
  if (!dictionary) return;
  std::map<QString, QUuid> active;
  for (const auto& [uid, value] : *dictionary) {
    const auto text = value.toString();
    if (!text) return;  // any value that is not a string spoils the whole map
    if (const auto id = json::parseUuid(*text)) active.emplace(uid, *id);
  }
  activeByDevice_ = std::move(active);
}

bool SpeakerStore::setConfig(std::optional<SpeakerConfig> config) {
  if (config && !config->isFinite()) return false;
  config_.set(std::move(config));
  save();
  return true;
}

void SpeakerStore::setApplyMessage(std::optional<QString> message) { applyMessage_.set(std::move(message)); }

void SpeakerStore::save() {
  if (!config()) return;
  const SpeakerConfig& current = *config();
  const QString& uid = current.deviceUID;
  byDevice_.insert_or_assign(uid, current);

  std::vector<CalibrationProfile> list = allProfiles_[uid];
  const auto active = activeByDevice_.find(uid);
  const auto match = active == activeByDevice_.end()
                         ? list.end()
                         : std::find_if(list.begin(), list.end(),
                                        [&](const auto& p) { return p.id == active->second; });
  if (match != list.end()) {
    if (match->config.layout != current.layout && match->name == defaultName(match->config.layout))
      match->name = defaultName(current.layout);
    if (match->config != current) {
      match->config = current;
      match->modified = platform::Date::now();
    }
  } else if (!list.empty()) {
    activeByDevice_.insert_or_assign(uid, list.front().id);
  } else {
    CalibrationProfile first{QUuid::createUuid(), defaultName(current.layout), current,
                             platform::Date::now()};
    activeByDevice_.insert_or_assign(uid, first.id);
    list.push_back(std::move(first));
  }
  allProfiles_[uid] = list;

  // One rewrite of the defaults for the keys whose value changed, none when nothing did: a
  // fader drag saves on every step. The encoder re-encodes only what changed.
  const auto texts = encoder_.encode(current, byDevice_, allProfiles_);
  Writes writes;
  addData(writes, key, texts.config);
  addData(writes, byDeviceKey, texts.byDevice);
  addData(writes, profilesKey, texts.profiles);
  DefaultsDictionary activeIds;
  for (const auto& [deviceUID, id] : activeByDevice_) activeIds.emplace(deviceUID, json::uuidString(id));
  DefaultsValue activeValue(std::move(activeIds));
  if (defaults_.value(activeKey) != activeValue) writes.emplace_back(activeKey, std::move(activeValue));
  if (!writes.empty()) defaults_.set(std::move(writes));

  profiles_.setIfChanged(std::move(list));
  activeProfileID_.setIfChanged(activeByDevice_.at(uid));
}

// A value that failed to encode is skipped and the old stored value stays; one equal to the
// stored value needs no write.
void SpeakerStore::addData(Writes& writes, const QString& dataKey, const std::optional<QByteArray>& data) {
  if (!data) return;
  if (const auto it = unreadable_.find(dataKey); it != unreadable_.end()) {
    // Kept once: a copy from an earlier start is the older, fuller one.
    if (!defaults_.contains(dataKey + unreadableSuffix)) writes.emplace_back(dataKey + unreadableSuffix, it->second);
    unreadable_.erase(it);
  }
  if (defaults_.dataValue(dataKey) != data) writes.emplace_back(dataKey, *data);
}

}  // namespace ambio
