#include "platform/defaults/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/defaults/PropertyList.h"
#include "platform/files/AtomicWrite.h"

namespace ambio::platform {
namespace {

std::atomic<UserDefaults*> installedStandard{nullptr};

bool sameBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

}  // namespace

UserDefaults::UserDefaults() = default;

UserDefaults::UserDefaults(QString filePath) : filePath_(std::move(filePath)) { load(); }

UserDefaults& UserDefaults::standard() {
  if (UserDefaults* installed = installedStandard.load()) return *installed;
  static UserDefaults fileBacked(defaultFilePath());
  return fileBacked;
}

UserDefaults* UserDefaults::setStandard(UserDefaults* defaults) { return installedStandard.exchange(defaults); }

QString UserDefaults::defaultFilePath() {
  QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative path.
  if (configHome.isEmpty() || QDir::isRelativePath(configHome)) configHome = QDir::homePath() + QStringLiteral("/.config");
  return configHome + QStringLiteral("/tessaro-ambio/defaults.plist");
}

// A link that leads nowhere (to a file not made yet, or in a loop) holds nothing to read or
// keep: the next write goes through it, or says why it cannot.
void UserDefaults::load() {
  QFile file(filePath_);
  if (!QFileInfo::exists(filePath_)) return;
  std::optional<DefaultsValue> root;
  if (file.open(QIODevice::ReadOnly)) root = PropertyList::fromBytes(file.readAll());
  if (root && root->dictionaryIf()) {
    values_ = *root->dictionaryIf();
    return;
  }
  keepUnreadableCopy_ = true;
  std::unique_lock lock(mutex_);
  const int error = keepUnreadableCopyLocked();
  publishHealth(std::move(lock), error);
}

// The damaged file goes to the first free name of .unreadable, .unreadable.2, .unreadable.3 …,
// so every damaged state the user had stays somewhere. A copy holding the same bytes is the
// same damage seen again (the application opened it twice without writing) and is named
// instead of copied once more.
int UserDefaults::keepUnreadableCopyLocked() {
  QFile damaged(filePath_);
  if (!QFileInfo::exists(filePath_)) {  // gone meanwhile: nothing left to keep
    keepUnreadableCopy_ = false;
    return 0;
  }
  if (!damaged.open(QIODevice::ReadOnly)) return EACCES;
  const QByteArray bytes = damaged.readAll();
  const QString base = filePath_ + QStringLiteral(".unreadable");
  QString copyPath = base;
  for (int n = 2; QFile::exists(copyPath); ++n) {
    if (sameBytes(copyPath, bytes)) {
      unreadableCopy_ = copyPath;
      keepUnreadableCopy_ = false;
      return 0;
    }
    copyPath = base + QLatin1Char('.') + QString::number(n);
  }
  if (const int error = writeAtomically(copyPath, bytes, NewFileAccess::ownerOnly)) return error;
  unreadableCopy_ = copyPath;
  keepUnreadableCopy_ = false;
  return 0;
}

// Published after letting go of the lock: an observer reads the store.
void UserDefaults::publishHealth(std::unique_lock<std::mutex> lock, int error) {
  Health health;
  if (error) health.writeFailure = writeFailureReason(error);
  health.unreadableCopy = unreadableCopy_;
  health.unsavedChanges = unsaved_;
  lock.unlock();
  health_.setIfChanged(std::move(health));
}

// A write through a link that leads into a folder that is not there names the link and where it
// leads, not the settings folder, which is there.
QString UserDefaults::writeFailureReason(int error) const {
  QFileInfo link(filePath_);
  if (error != ENOENT || !link.isSymLink()) return failureReason(error, link.absolutePath());
  for (int hop = 0; hop < 40 && link.isSymLink(); ++hop) link.setFile(link.symLinkTarget());
  return QStringLiteral("el enlace ") + filePath_ + QStringLiteral(" lleva a la carpeta ") + link.absolutePath() +
         QStringLiteral(", que no existe");
}

QString UserDefaults::failureReason(int error, const QString& folder) {
  switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("no hay permiso para escribir en ") + folder;
    case EROFS: return QStringLiteral("el disco de ") + folder + QStringLiteral(" es de solo lectura");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("el disco está lleno");
    case ENOTDIR:
    case EEXIST: return QStringLiteral("no se puede crear la carpeta ") + folder;
    case ENOENT: return QStringLiteral("la carpeta ") + folder + QStringLiteral(" no existe");
    case EIO: return QStringLiteral("error de lectura o escritura del disco");
    case ELOOP: return QStringLiteral("los enlaces simbólicos de ") + folder + QStringLiteral(" forman un bucle");
    default: return QStringLiteral("error del sistema ") + QString::number(error) + QStringLiteral(" (") +
                    QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char(')');
  }
}

std::optional<DefaultsValue> UserDefaults::value(const QString& key) const {
  std::lock_guard lock(mutex_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const {
  auto v = value(key);
  return v ? v->toBool() : std::nullopt;
}
std::optional<std::int64_t> UserDefaults::integerValue(const QString& key) const {
  auto v = value(key);
  return v ? v->toInteger() : std::nullopt;
}
std::optional<double> UserDefaults::doubleValue(const QString& key) const {
  auto v = value(key);
  return v ? v->toDouble() : std::nullopt;
}
std::optional<QString> UserDefaults::stringValue(const QString& key) const {
  auto v = value(key);
  return v ? v->toString() : std::nullopt;
}
std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const {
  auto v = value(key);
  return v ? v->toData() : std::nullopt;
}
std::optional<DefaultsArray> UserDefaults::arrayValue(const QString& key) const {
  auto v = value(key);
  return v ? v->toArray() : std::nullopt;
}
std::optional<DefaultsDictionary> UserDefaults::dictionaryValue(const QString& key) const {
  auto v = value(key);
  return v ? v->toDictionary() : std::nullopt;
}

bool UserDefaults::contains(const QString& key) const {
  std::lock_guard lock(mutex_);
  return values_.count(key) != 0;
}

// Each write publishes its outcome.
void UserDefaults::set(const QString& key, DefaultsValue value) {
  std::unique_lock lock(mutex_);
  values_.insert_or_assign(key, std::move(value));
  const int error = writeLocked();
  publishHealth(std::move(lock), error);
}

void UserDefaults::set(std::vector<std::pair<QString, DefaultsValue>> entries) {
  std::unique_lock lock(mutex_);
  for (auto& [key, value] : entries) values_.insert_or_assign(key, std::move(value));
  const int error = writeLocked();
  publishHealth(std::move(lock), error);
}

void UserDefaults::remove(const QString& key) {
  std::unique_lock lock(mutex_);
  if (values_.erase(key) == 0) return;
  const int error = writeLocked();
  publishHealth(std::move(lock), error);
}

int UserDefaults::writeUnsaved() {
  std::unique_lock lock(mutex_);
  if (!unsaved_) return 0;
  const int error = writeLocked();
  publishHealth(std::move(lock), error);
  return error;
}

int UserDefaults::writeLocked() {
  if (filePath_.isEmpty()) return 0;
  int error = 0;
  // Without the copy the unreadable file would be lost, so the write waits for one.
  if (keepUnreadableCopy_) error = keepUnreadableCopyLocked();
  if (!error) error = writeAtomically(filePath_, PropertyList::toBinary(DefaultsValue(values_)), NewFileAccess::ownerOnly);
  unsaved_ = error != 0;
  return error;
}

}  // namespace ambio::platform
