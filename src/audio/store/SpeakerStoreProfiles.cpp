// The saved-calibration operations of the speaker store: switching, creating, duplicating,
// renaming, deleting, exporting and importing the calibrations of the current interface.
#include <QSet>
#include <algorithm>

#include "audio/devices/AudioDevice.h"
#include "audio/model/CalibrationSettingsTarget.h"
#include "audio/model/SpeakerLimits.h"
#include "audio/store/ProfileName.h"
#include "audio/store/SpeakerStore.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

namespace ambio {

namespace {

// The pointer goes into the list itself and is lost once an insert or erase moves the elements, so
// a caller copies what it needs before it changes the list. It is null when no entry has the id.
const CalibrationProfile* findProfile(const std::vector<CalibrationProfile>& list, const QUuid& id) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.id == id; });
  return it == list.end() ? nullptr : &*it;
}

// A copied configuration must not share plug-in slot ids with its original: the loaded
// instance is keyed by the slot id, so switching between the two would keep the instance and
// the next save would write one calibration's plug-in state into the other.
void renewPluginSlotIds(SpeakerConfig& config) {
  for (auto& [speaker, setting] : config.settings)
    for (PluginSlot& slot : setting.plugins) slot.id = QUuid::createUuid();
}

// The calibration of an export file. A band list too long to read is refused by name; the
// decoder counts it before reading any band.
CalibrationProfile decodeImport(const QByteArray& bytes) {
  try {
    return CalibrationProfile::fromJson(json::parse(bytes), json::DateStyle::iso8601);
  } catch (const SpeakerSetting::TooManyBands& tooMany) {
    // Without a speaker there is nobody to name in the refusal, so the exception goes on
    // unchanged.
    if (tooMany.speaker)
      throw SpeakerStore::ImportRefused(SpeakerLimits::tooManyBands(*tooMany.speaker, tooMany.count));
    throw;
  }
}

}  // namespace

std::optional<TargetCurve> SpeakerStore::lastCalibrationTarget(const platform::UserDefaults& defaults) {
  const auto stored = defaults.dataValue(CalibrationSettingsTarget::key);
  if (!stored) return std::nullopt;
  return CalibrationSettingsTarget::decode(*stored);
}

std::optional<CalibrationProfile> SpeakerStore::activeProfile() const {
  if (!activeProfileID()) return std::nullopt;
  // This is a copy of the stored entry. Export and duplicate take config() instead for the active
  // calibration, so that they carry the configuration in use.
  const CalibrationProfile* p = findProfile(profiles(), *activeProfileID());
  return p ? std::optional(*p) : std::nullopt;
}

// Names are compared without regard to case, and the first free number from 2 is added: with
// "cine" and "Cine 2" taken, "Cine" becomes "Cine 3". The calibration in `except` does not count
// as taken, so a rename may keep its own name or change only its capitals.
QString SpeakerStore::uniqueName(const QString& name, const std::optional<QUuid>& except) const {
  QSet<QString> taken;
  for (const auto& p : profiles())
    if (!except || p.id != *except) taken.insert(p.name.toLower());
  if (!taken.contains(name.toLower())) return name;
  for (int n = 2;; ++n) {
    const QString candidate = name + u' ' + QString::number(n);
    if (!taken.contains(candidate.toLower())) return candidate;
  }
}

// The calibration about to be left records the target last chosen in the calibration settings,
// when its configuration has none yet.
void SpeakerStore::stampTargetOnActive() {
  // A target already in the configuration wins over the one in the settings; without either, the
  // configuration stays as it is.
  if (!config() || config()->targetCurve) return;
  const auto target = lastCalibrationTarget(defaults_);
  if (!target) return;
  SpeakerConfig stamped = *config();
  stamped.targetCurve = *target;
  setConfig(std::move(stamped));
}

// Shared end of creating, duplicating and importing. The caller brings a new id and a unique name;
// the interface and the modification date are set here, whatever the caller put there. Without a
// configuration there is no interface to file it under, and the profile is dropped.
void SpeakerStore::insertAndActivate(CalibrationProfile profile) {
  stampTargetOnActive();
  if (!config()) return;
  const QString uid = config()->deviceUID;
  profile.config.deviceUID = uid;
  profile.modified = platform::Date::now();
  // The list gets a copy because the configuration is still needed: it is moved into setConfig
  // last, once the entry exists and its id is recorded as active.
  allProfiles_[uid].push_back(profile);
  activeByDevice_.insert_or_assign(uid, profile.id);
  setConfig(std::move(profile.config));
}

void SpeakerStore::activate(const QUuid& id) {
  if (activeProfileID() == id) return;
  // This has to come before the switch, while config() still belongs to the calibration being
  // left; afterwards the target would land on the new one.
  stampTargetOnActive();
  if (!config()) return;
  const CalibrationProfile* p = findProfile(profiles(), id);
  if (!p) return;
  SpeakerConfig next = p->config;
  next.deviceUID = config()->deviceUID;
  // Whether system audio is processed is carried over from the current configuration, so switching
  // calibrations does not turn it on or off.
  next.processSystemAudio = config()->processSystemAudio;
  activeByDevice_.insert_or_assign(config()->deviceUID, id);
  setConfig(std::move(next));
}

void SpeakerStore::createProfile(const QString& name, SpeakerLayout layout, bool keepCalibration,
                                 std::optional<TargetCurve> target, const AudioDevice* device) {
  if (!config()) return;
  const SpeakerConfig& current = *config();
  SpeakerConfig next;
  next.deviceUID = current.deviceUID;
  next.layout = layout;
  next.processSystemAudio = current.processSystemAudio;
  next.targetCurve = target ? target : current.targetCurve;
  if (keepCalibration) {
    next.settings = current.settings;
    next.masterDb = current.masterDb;
    renewPluginSlotIds(next);
  } else {
    // Starting afresh still keeps what describes the wiring, the channel and the mute; trims,
    // plug-ins and the other settings go back to their defaults.
    for (const auto& [speaker, setting] : current.settings) {
      SpeakerSetting reduced;
      reduced.channel = setting.channel;
      reduced.mute = setting.mute;
      next.settings.emplace(speaker, reduced);
    }
  }
  // Only speakers of the new layout that have no entry yet take the suggested channel. Going from
  // stereo to a larger layout, those already set keep theirs. Without a device the missing ones
  // stay without an entry.
  if (device) {
    const SpeakerConfig suggested = SpeakerConfig::suggested(*device, layout);
    for (const Speaker s : layout.speakers())
      if (!next.settings.contains(s))
        if (const auto it = suggested.settings.find(s); it != suggested.settings.end())
          next.settings.emplace(s, it->second);
  }
  insertAndActivate(CalibrationProfile{QUuid::createUuid(), uniqueName(name), std::move(next),
                                       platform::Date::now()});
}

void SpeakerStore::duplicate(const QUuid& id) {
  const bool isActive = activeProfileID() == id;
  // Stamping comes before the copy is made, so the original and its duplicate both carry the
  // target.
  if (isActive) stampTargetOnActive();
  const CalibrationProfile* original = findProfile(profiles(), id);
  if (!original) return;
  // The suffix is part of the name made unique: copying "Cine" twice gives "Cine (copia)" and then
  // "Cine (copia) 2".
  CalibrationProfile copy{QUuid::createUuid(), uniqueName(original->name + QStringLiteral(" (copia)")),
                          isActive && config() ? *config() : original->config, platform::Date::now()};
  renewPluginSlotIds(copy.config);
  insertAndActivate(std::move(copy));
}

void SpeakerStore::rename(const QUuid& id, const QString& name) {
  const QString trimmed = ProfileName::trimmed(name);
  if (trimmed.isEmpty() || !config()) return;
  auto& list = allProfiles_[config()->deviceUID];
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.id == id; });
  if (it == list.end()) return;
  // Passing its own id lets "Cine" become "cine"; without it the calibration would collide with
  // itself and end up as "cine 2".
  it->name = uniqueName(trimmed, id);
  save();
}

void SpeakerStore::deleteProfile(const QUuid& id) {
  if (!config()) return;
  const QString uid = config()->deviceUID;
  auto& list = allProfiles_[uid];
  if (list.size() < 2) return;
  // Erasing takes out every entry with this id, so the survivors are counted: two entries sharing
  // one id would pass the size check above and still leave none.
  const auto kept = std::count_if(list.begin(), list.end(), [&](const auto& p) { return p.id != id; });
  if (kept == 0) return;  // never leave the interface without a calibration
  std::erase_if(list, [&](const auto& p) { return p.id == id; });
  const auto active = activeByDevice_.find(uid);
  if (active != activeByDevice_.end() && active->second == id)
    activate(list.front().id);
  else
    save();
}

std::optional<QByteArray> SpeakerStore::exportData(const QUuid& id) const {
  const CalibrationProfile* found = findProfile(profiles(), id);
  if (!found) return std::nullopt;
  CalibrationProfile exported = *found;
  if (activeProfileID() == id && config()) exported.config = *config();
  return json::encodeRecord(exported, json::EncodeOptions::exportFile());
}

void SpeakerStore::importProfile(const QByteArray& bytes) {
  // All checks come before the store is touched: size before parsing, then decoding, then the
  // limits. A bad file therefore throws even when no interface is selected, while a good one is
  // then ignored without an error.
  if (bytes.size() > maxImportBytes) throw json::DecodeError("file too large for a calibration");
  CalibrationProfile imported = decodeImport(bytes);
  if (auto why = SpeakerLimits::violation(imported.config)) throw ImportRefused(std::move(*why));
  if (!config()) return;
  // The id in the file is replaced because the same calibration may already be in the list, and
  // lookups by id stop at the first match.
  imported.id = QUuid::createUuid();
  imported.name = uniqueName(imported.name);
  imported.config.deviceUID = config()->deviceUID;
  imported.config.processSystemAudio = config()->processSystemAudio;
  // Also keeps two slots of one file apart, and a file imported twice apart from itself.
  renewPluginSlotIds(imported.config);
  insertAndActivate(std::move(imported));
}

QString SpeakerStore::exportFileName(const QString& name) {
  QString safe = name;
  // Path separators and control characters would break the file name, so each becomes a hyphen:
  // "Sala/TV" is written as "Sala-TV".
  for (QChar& c : safe)
    if (c == u'/' || c == u'\\' || c == QChar(0) || c.category() == QChar::Other_Control) c = u'-';
  return QStringLiteral("Tessaro Ambio - ") + safe + QStringLiteral(".json");
}

}  // namespace ambio
