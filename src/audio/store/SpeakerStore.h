#pragma once
// The one observable owner of the speaker model: the configuration of the current interface,
// the last configuration of every interface, the saved calibrations of every interface and
// which of them is active, all kept in the user defaults. Every change of `config` is saved
// before its setter returns and carried into the active calibration.
//
// Main thread only: views, the audio coordinator, the calibration workflow and plug-in
// completions call it there; subscriptions are delivered on the main queue. No locks.
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>
#include <vector>

#include "audio/model/CalibrationProfile.h"
#include "audio/model/SpeakerConfig.h"
#include "audio/store/SpeakerStoreEncoder.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/observe/Published.h"

namespace ambio {

struct AudioDevice;

class SpeakerStore : public QObject {
  Q_OBJECT

 public:
  // User-defaults keys.
  static inline const QString key = QStringLiteral("speakers.config.v1");
  static inline const QString byDeviceKey = QStringLiteral("speakers.byDevice.v1");
  static inline const QString profilesKey = QStringLiteral("speakers.profiles.v1");
  static inline const QString activeKey = QStringLiteral("speakers.activeProfile.v1");
  static inline const QString backupKey = QStringLiteral("speakers.layoutBackup.v1");
  static inline const QString stereoBackupKey = QStringLiteral("speakers.stereoPairBackup.v1");
  // Suffix of the key under which stored data that could not be read in full is kept, once: the
  // configuration's as soon as it is found unreadable, the others' before the first save
  // replaces them.
  static inline const QString unreadableSuffix = QStringLiteral(".unreadable");

  template <class V>
  class Binding;

  // Loads the stored state at once; never fails.
  explicit SpeakerStore(platform::UserDefaults& defaults = platform::UserDefaults::standard(),
                        QObject* parent = nullptr);

  const std::optional<SpeakerConfig>& config() const { return *config_; }
  // Stores and publishes the value (also an equal one), then saves. A configuration holding a
  // non-finite number could never be stored: it is refused, nothing changes, and false returns.
  bool setConfig(std::optional<SpeakerConfig> config);

  const std::optional<QString>& applyMessage() const { return *applyMessage_; }
  void setApplyMessage(std::optional<QString> message);
  const std::vector<CalibrationProfile>& profiles() const { return *profiles_; }
  const std::optional<QUuid>& activeProfileID() const { return *activeProfileID_; }

  const platform::Published<std::optional<SpeakerConfig>>& configPublished() const { return config_; }
  const platform::Published<std::optional<QString>>& applyMessagePublished() const { return applyMessage_; }
  const platform::Published<std::vector<CalibrationProfile>>& profilesPublished() const { return profiles_; }
  const platform::Published<std::optional<QUuid>>& activeProfileIDPublished() const { return activeProfileID_; }

  // Writes the current configuration into the interface's saved configuration and its active
  // calibration (creating the first calibration, or activating the first when the active one is
  // gone) and writes every key whose stored value differs (all in one rewrite of the defaults,
  // none when nothing differs). Nothing without a configuration. Run by setConfig and by the
  // calibration operations after they change the stored state.
  void save();

  // Makes the device's saved configuration current, or a new one with a layout guessed from its
  // output channel names.
  void select(const AudioDevice& device);
  bool hasSaved(const QString& deviceUID) const { return byDevice_.contains(deviceUID); }

  // A two-way binding of one field of a speaker's setting (double, bool, int or the band list).
  template <class V>
  Binding<V> binding(Speaker speaker, V SpeakerSetting::*field) {
    return Binding<V>(this, speaker, field);
  }

  // Saved calibrations of the current interface. Every operation that changes something ends
  // in a save; none changes anything without a configuration.
  //
  // The first calibration of `profiles` with the active identifier, if any.
  std::optional<CalibrationProfile> activeProfile() const;
  // Loads a calibration's configuration; the interface UID and the system-audio flag stay.
  void activate(const QUuid& id);
  // A new calibration from the current configuration, with trims, delays, equalisers and
  // plug-ins kept or cleared; speakers of the layout without a setting take the device's
  // suggested channel when a device is given. Added and activated.
  void createProfile(const QString& name, SpeakerLayout layout, bool keepCalibration,
                     std::optional<TargetCurve> target, const AudioDevice* device = nullptr);
  // Adds and activates "<name> (copia)", made unique.
  void duplicate(const QUuid& id);
  // Trims blanks and tabs (not line breaks); a blank name changes nothing.
  void rename(const QUuid& id, const QString& name);
  // Nothing when the interface has fewer than two calibrations.
  void deleteProfile(const QUuid& id);
  // The export file's bytes: pretty, sorted keys, ISO 8601 dates; none for an unknown id or a
  // calibration that cannot be encoded. The active one carries the current configuration.
  std::optional<QByteArray> exportData(const QUuid& id) const;
  // A calibration whose values lie beyond what the controls can set (SpeakerLimits), or with a
  // band list too long to read; the reason names the first such value in a Spanish sentence.
  struct ImportRefused : json::DecodeError {
    explicit ImportRefused(QString why) : json::DecodeError(why.toStdString()), reason(std::move(why)) {}
    QString reason;
  };
  // Adds the calibration of an export file to the current interface under a new id and a
  // unique name, and activates it. Throws json::DecodeError when the bytes are not a whole
  // calibration (or larger than maxImportBytes), ImportRefused when it holds a value beyond the
  // controls' ranges or more than SpeakerSetting::maxStoredBands bands for a speaker; the store
  // is then unchanged.
  void importProfile(const QByteArray& bytes);
  static constexpr qsizetype maxImportBytes = 16 * 1024 * 1024;
  // "Tessaro Ambio - <name>.json", with path separators in the name replaced.
  static QString exportFileName(const QString& name);
  // The target curve of the stored calibration settings; none when absent or unreadable.
  static std::optional<TargetCurve> lastCalibrationTarget(const platform::UserDefaults& defaults);

  // Writing the speaker layout to the interface. The (L, R) output channels, or none without a
  // configuration or when either is unassigned.
  std::optional<std::array<std::uint32_t, 2>> stereoTarget() const;
  // Writes the configuration's channel labels and stereo pair into the interface the
  // configuration belongs to, after backing up its earlier ones once, and sets applyMessage to
  // the outcome. Nothing at all for another interface's record or without a configuration.
  void applyToSystem(const AudioDevice& device);

  // The user defaults the store keeps its state in (the window tells when they fail).
  platform::UserDefaults& defaults() const { return defaults_; }
  // The key under which a stored configuration that could not be read at start was kept, whole,
  // before anything could write over it (the window tells the user once); none when it read.
  const std::optional<QString>& unreadableConfigCopy() const { return unreadableConfigCopy_; }

  // Stored state behind the published values, for the calibration operations.
  const std::map<QString, SpeakerConfig>& byDevice() const { return byDevice_; }
  const std::map<QString, std::vector<CalibrationProfile>>& allProfiles() const { return allProfiles_; }
  const std::map<QString, QUuid>& activeByDevice() const { return activeByDevice_; }

 signals:
  void configChanged();
  void applyMessageChanged();
  void profilesChanged();
  void activeProfileIDChanged();

 private:
  void load();
  void loadByDevice();
  void loadProfiles();
  // Reads the JSON object stored under `storedKey` entry by entry; `read` takes in one entry and
  // returns false, or throws json::DecodeError, when it could not read it whole.
  void loadEntries(const QString& storedKey, const std::function<bool(const QString&, const QJsonValue&)>& read);
  void loadActive();
  void loadConfig();
  QString uniqueName(const QString& name, const std::optional<QUuid>& except = std::nullopt) const;
  void insertAndActivate(CalibrationProfile profile);
  void stampTargetOnActive();
  using Writes = std::vector<std::pair<QString, platform::DefaultsValue>>;
  void addData(Writes& writes, const QString& key, const std::optional<QByteArray>& data);

  platform::UserDefaults& defaults_;
  platform::Published<std::optional<SpeakerConfig>> config_;
  platform::Published<std::optional<QString>> applyMessage_;
  platform::Published<std::vector<CalibrationProfile>> profiles_;
  platform::Published<std::optional<QUuid>> activeProfileID_;

  std::map<QString, SpeakerConfig> byDevice_;
  std::map<QString, std::vector<CalibrationProfile>> allProfiles_;
  std::map<QString, QUuid> activeByDevice_;
  // Stored values that did not read in full, by key, until their first overwrite.
  std::map<QString, platform::DefaultsValue> unreadable_;
  std::optional<QString> unreadableConfigCopy_;
  SpeakerStoreEncoder encoder_;
};

template <class V>
class SpeakerStore::Binding {
  static_assert(std::is_same_v<V, double> || std::is_same_v<V, bool> || std::is_same_v<V, int> ||
                std::is_same_v<V, std::vector<EQBand>>);

 public:
  Binding(SpeakerStore* store, Speaker speaker, V SpeakerSetting::*field)
      : store_(store), speaker_(speaker), field_(field) {}

  // The speaker's value, or the default setting's when there is no configuration or no setting.
  V get() const {
    if (store_ && store_->config()) {
      const auto& settings = store_->config()->settings;
      if (const auto it = settings.find(speaker_); it != settings.end()) return it->second.*field_;
    }
    return SpeakerSetting{}.*field_;
  }

  // Writes the value into the speaker's setting (a default one when it has none) and sets the
  // configuration, which saves. Nothing happens without a configuration; a non-finite number
  // is refused and the previous value stays.
  void set(V value) const {
    if (!store_ || !store_->config()) return;
    if constexpr (std::is_same_v<V, double>)
      if (!std::isfinite(value)) return;
    SpeakerConfig copy = *store_->config();
    copy.settings[speaker_].*field_ = std::move(value);
    store_->setConfig(std::move(copy));
  }

 private:
  QPointer<SpeakerStore> store_;
  Speaker speaker_;
  V SpeakerSetting::*field_;
};

}  // namespace ambio
