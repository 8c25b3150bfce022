/*
 * Cleans both paths as text, tests whether the result lies under the folder and falls back to the
 * bare file name when it does not; the disk is never consulted.
 */
#include "platform/plugins/PluginFiles.h"

#include <QDir>
#include <QFileInfo>

namespace ambio::platform::lv2 {

namespace {

// Needs both paths already cleaned. The added slash keeps /a/files2/x from counting as inside
// /a/files.
bool inside(const QString& folder, const QString& cleanPath) {
  return cleanPath.startsWith(folder + QLatin1Char('/')) && cleanPath.size() > folder.size() + 1;
}

QString fileNameOnly(const QString& cleanPath) {
  QString name = QFileInfo(cleanPath).fileName();
  // The path / has no last part, so it yields "file".
  return name.isEmpty() || name == QLatin1String("..") ? QStringLiteral("file") : name;
}

}  // namespace

std::string confinedAbsolutePath(const std::string& folder, const std::string& statePath) {
  const QString base = QDir::cleanPath(QString::fromStdString(folder));
  const QString given = QString::fromStdString(statePath);
  const QString joined = QDir::isAbsolutePath(given) ? given : base + QLatin1Char('/') + given;
  // Resolves ".." before the test: with folder /a/files, ../x/b.wav becomes /a/x/b.wav, fails it
  // and ends as /a/files/b.wav.
  const QString clean = QDir::cleanPath(joined);
  if (inside(base, clean)) return clean.toStdString();
  return (base + QLatin1Char('/') + fileNameOnly(QDir::cleanPath(given))).toStdString();
}

std::string confinedAbstractPath(const std::string& folder, const std::string& absolutePath) {
  const QString base = QDir::cleanPath(QString::fromStdString(folder));
  const QString clean = QDir::cleanPath(QString::fromStdString(absolutePath));
  if (inside(base, clean)) return clean.mid(base.size() + 1).toStdString();
  return fileNameOnly(clean).toStdString();
}

}  // namespace ambio::platform::lv2
