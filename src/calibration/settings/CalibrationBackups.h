#pragma once
// The backups of the speaker configuration that a calibration takes before it writes into it,
// one per interface and calibration, stored as one JSON object under "calibration.backup.v1":
// backup key -> the whole configuration in its stored form. Backups are never removed.
//
// A backup key is the interface UID while the interface has no active calibration, else the UID,
// "#" and the active calibration's upper-case UUID. A bare-UID backup (taken before the first
// calibration existed) also serves while the active calibration is the interface's first one.
//
// One entry that does not read is left out alone; the stored text it came from is kept once
// under the key with ".unreadable" appended before the next write replaces it.
#include <QString>
#include <QUuid>
#include <map>
#include <optional>

#include "audio/model/SpeakerConfig.h"
#include "platform/defaults/UserDefaults.h"

namespace ambio::CalibrationBackups {

inline const QString key = QStringLiteral("calibration.backup.v1");
inline const QString unreadableKey = key + QStringLiteral(".unreadable");

using Map = std::map<QString, SpeakerConfig>;

QString keyFor(const QString& deviceUID, const std::optional<QUuid>& activeProfileID);

struct Loaded {
  Map backups;
  bool droppedSome = false;  // the stored value, or some entry of it, did not read
};
Loaded load(const platform::UserDefaults& defaults);

// Puts `config` under `backupKey`, replacing an older backup there, and writes the map.
// A map that cannot be encoded writes nothing.
void store(platform::UserDefaults& defaults, const QString& backupKey, const SpeakerConfig& config);

// The backup of `current`: the entry under its own key, else the bare-UID entry while the
// active calibration is the interface's first (both absent counts as the same).
std::optional<SpeakerConfig> find(const Map& backups, const SpeakerConfig& current,
                                  const std::optional<QUuid>& activeProfileID,
                                  const std::optional<QUuid>& firstProfileID);

// `current` with the trim, delay, polarity and equaliser of every speaker of its layout taken
// from the backup (the default setting's where the backup has none); channels, mutes, plug-ins,
// speakers outside the layout and the configuration's own fields stay.
SpeakerConfig restored(const SpeakerConfig& current, const SpeakerConfig& backup);

}  // namespace ambio::CalibrationBackups
