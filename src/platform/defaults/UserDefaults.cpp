#include "platform/defaults/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <atomic>

#include "platform/defaults/PropertyList.h"

namespace ambio::platform {
namespace {

std::atomic<UserDefaults*> installedStandard{nullptr};

// Writes a temporary file beside the target and renames it over the target, so a reader (or a
// crash) sees the old or the new complete file, never a part. No fsync: a fader drag writes on
// every step, and a sync costs milliseconds of the main thread each time; the rename still
// keeps the file whole.
bool writeAtomically(const QString& path, const QByteArray& bytes) {
  QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
  temporary.setAutoRemove(true);
  if (!temporary.open()) return false;
  if (temporary.write(bytes) != bytes.size() || !temporary.flush()) return false;
  if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
    return false;
  temporary.setAutoRemove(false);  // it is the target now
  return true;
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

void UserDefaults::load() {
  QFile file(filePath_);
  if (!file.exists()) return;
  std::optional<DefaultsValue> root;
  if (file.open(QIODevice::ReadOnly)) root = PropertyList::fromBytes(file.readAll());
  if (root && root->dictionaryIf()) {
    values_ = *root->dictionaryIf();
  } else {
    keepUnreadableCopy_ = true;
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

void UserDefaults::set(const QString& key, DefaultsValue value) {
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(key, std::move(value));
  writeLocked();
}

void UserDefaults::set(std::vector<std::pair<QString, DefaultsValue>> entries) {
  std::lock_guard lock(mutex_);
  for (auto& [key, value] : entries) values_.insert_or_assign(key, std::move(value));
  writeLocked();
}

void UserDefaults::remove(const QString& key) {
  std::lock_guard lock(mutex_);
  if (values_.erase(key) == 0) return;
  writeLocked();
}

void UserDefaults::writeLocked() {
  if (filePath_.isEmpty()) return;
  QDir().mkpath(QFileInfo(filePath_).absolutePath());
  if (keepUnreadableCopy_) {
    const QString copyPath = filePath_ + QStringLiteral(".unreadable");
    QFile::remove(copyPath);
    // Without the copy the unreadable file would be lost, so the write waits for one.
    if (!QFile::copy(filePath_, copyPath) && QFile::exists(filePath_)) return;
    keepUnreadableCopy_ = false;
  }
  writeAtomically(filePath_, PropertyList::toBinary(DefaultsValue(values_)));
}

}  // namespace ambio::platform
