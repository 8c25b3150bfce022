/*
 * Represents the login item by a single desktop file and keeps no status in memory, so each
 * status() call reads the disk again and sees changes made by other programs. registerItem()
 * replaces the whole file with entryText(), which also drops a Hidden key set earlier, and
 * unregisterItem() deletes it.
 */
#include "platform/login/XdgAutostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/login/DesktopEntry.h"

namespace ambio::platform {

XdgAutostart::XdgAutostart(QString configDir, QString fileName, QString program,
                           QString displayName)
    : configDir_(std::move(configDir)),
      fileName_(std::move(fileName)),
      program_(std::move(program)),
      displayName_(std::move(displayName)) {
  if (configDir_.isEmpty()) {
    configDir_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  }
}

XdgAutostart XdgAutostart::forThisApplication() {
  return XdgAutostart({}, QStringLiteral("tessaro-ambio.desktop"),
                      QCoreApplication::applicationFilePath(), QStringLiteral("Tessaro Ambio"));
}

QString XdgAutostart::entryPath() const {
  return QDir(configDir_).filePath(QStringLiteral("autostart/") + fileName_);
}

LoginItemService::Status XdgAutostart::status() const {
  QFile file(entryPath());
  // A file that exists but cannot be opened also counts as not registered.
  if (!file.open(QIODevice::ReadOnly)) return Status::notRegistered;
  const auto keys = DesktopEntry::parseMainGroup(QString::fromUtf8(file.readAll()));
  // A missing Hidden key gives an empty string, which reads as enabled.
  if (keys.value(QStringLiteral("Hidden")).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) {
    return Status::notRegistered;
  }
  return Status::enabled;
}

QString XdgAutostart::entryText() const {
  using namespace DesktopEntry;
  // Both values go into one arg() call: chained calls would replace a "%2" inside the display name
  // with the program.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=%1\n"
             "Exec=%2\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(escapeValue(displayName_), escapeValue(quoteExecArgument(program_)));
}

std::optional<QString> XdgAutostart::registerItem() {
  const QString dir = QFileInfo(entryPath()).absolutePath();
  if (!QDir().mkpath(dir)) return QStringLiteral("no se pudo crear la carpeta «%1».").arg(dir);
  QSaveFile file(entryPath());
  // QSaveFile writes to a temporary file until commit(), so a failure leaves an existing entry
  // intact.
  if (!file.open(QIODevice::WriteOnly) || file.write(entryText().toUtf8()) < 0 || !file.commit()) {
    return QStringLiteral("no se pudo escribir «%1».").arg(entryPath());
  }
  return std::nullopt;
}

std::optional<QString> XdgAutostart::unregisterItem() {
  QFile file(entryPath());
  // No file means nothing to undo, which counts as success.
  if (file.exists() && !file.remove()) {
    return QStringLiteral("no se pudo borrar «%1».").arg(entryPath());
  }
  return std::nullopt;
}

}  // namespace ambio::platform
