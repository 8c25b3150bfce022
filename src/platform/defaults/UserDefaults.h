#pragma once
// The user defaults: every persistent setting of the application, as typed values under dotted
// keys ("audio.volumeDb"). A file-backed store keeps them in one binary property list,
// $XDG_CONFIG_HOME/tessaro-ambio/defaults.plist (~/.config when unset), rewritten whole,
// atomically and synchronously on every change, so a setter has persisted its value when it
// returns. A write that fails keeps the value in memory for this run, publishes why in
// `health` (the window says so) and is tried again, whole, at the next change or when
// writeUnsaved() asks (DefaultsRetry does while the failure lasts, and the application once more
// at quit).
//
// A file that cannot be read counts as empty. It is not overwritten silently: when it is opened
// it is copied to "defaults.plist.unreadable", or .unreadable.2, .3 … when earlier copies exist
// (a copy is never replaced), and no write happens until the copy is made.
//
// The process's store is UserDefaults::standard(); tests install their own with setStandard.
// Meant for the main thread, but every call is guarded so any thread may read; `health` is
// published on the main thread.
#include <QString>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/defaults/DefaultsValue.h"
#include "platform/observe/Published.h"

namespace ambio::platform {

class UserDefaults {
 public:
  // An in-memory store that never touches a file (tests).
  UserDefaults();
  // A store backed by the property list at filePath, read now.
  explicit UserDefaults(QString filePath);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The store of the process: the one installed by setStandard, else a file-backed store at
  // defaultFilePath(), created on first use.
  static UserDefaults& standard();
  // Installs a store (not owned) as standard(); nullptr goes back to the file-backed one.
  // Returns the store installed before.
  static UserDefaults* setStandard(UserDefaults* defaults);
  static QString defaultFilePath();

  // Empty for an in-memory store.
  const QString& filePath() const { return filePath_; }

  // Typed reads: absent when the key is missing or holds another kind. Integer and double
  // read across each other (a double only when integral); nothing else converts.
  std::optional<DefaultsValue> value(const QString& key) const;
  std::optional<bool> boolValue(const QString& key) const;
  std::optional<std::int64_t> integerValue(const QString& key) const;
  std::optional<double> doubleValue(const QString& key) const;
  std::optional<QString> stringValue(const QString& key) const;
  std::optional<QByteArray> dataValue(const QString& key) const;
  std::optional<DefaultsArray> arrayValue(const QString& key) const;
  std::optional<DefaultsDictionary> dictionaryValue(const QString& key) const;
  bool contains(const QString& key) const;

  // Each write stores the value and rewrites the file before returning.
  void set(const QString& key, DefaultsValue value);
  // Several keys with one rewrite of the file, as if set one after another.
  void set(std::vector<std::pair<QString, DefaultsValue>> entries);
  void remove(const QString& key);
  // Writes again what a failed write left in memory only, when there is such a change. Answers 0
  // when nothing is left unsaved, else the errno of the write that failed.
  int writeUnsaved();

  // What the user must be told about the file.
  struct Health {
    // Why the last write failed ("el disco está lleno"); none once a write succeeds.
    std::optional<QString> writeFailure;
    // Where the file that could not be read at opening was kept.
    std::optional<QString> unreadableCopy;
    // A change lives in memory only: the write that should have carried it failed.
    bool unsavedChanges = false;
    friend bool operator==(const Health&, const Health&) = default;
  };
  const Health& health() const { return *health_; }
  const Published<Health>& healthPublished() const { return health_; }

  // Why a write failed with this errno, in Spanish, for the folder it was written in.
  static QString failureReason(int error, const QString& folder);

 private:
  void load();
  // 0 when written, else the errno of the step that failed; either way what is in memory is
  // saved or unsaved after it.
  int writeLocked();
  int keepUnreadableCopyLocked();
  // failureReason for this file, which may be a link.
  QString writeFailureReason(int error) const;
  // The health after a write (error: its errno, or 0), published once `lock` is let go of.
  void publishHealth(std::unique_lock<std::mutex> lock, int error);

  QString filePath_;
  mutable std::mutex mutex_;
  DefaultsDictionary values_;
  bool keepUnreadableCopy_ = false;
  bool unsaved_ = false;
  std::optional<QString> unreadableCopy_;
  Published<Health> health_;
};

}  // namespace ambio::platform
