/*
 * Reads the bundle's JSON resource once and answers every later lookup from that cached map. The
 * version and identifier are plain lookups in it, so a missing entry or a failed read gives an
 * empty string.
 */
#include "shell/app/BundleInfo.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// Resources of a static library are registered by hand.
static void initBundleResources() { Q_INIT_RESOURCE(bundle); }

namespace ambio::BundleInfo {

QVariantMap parse(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  // Valid JSON whose top level is an array is refused too.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
  return doc.object().toVariantMap();
}

QVariantMap load() {
  // Initialised on the first call only, so an empty result from a failed read is kept as well.
  static const QVariantMap info = [] {
    initBundleResources();
    QFile file(QStringLiteral(":/bundle/Info.json"));
    if (!file.open(QIODevice::ReadOnly)) return QVariantMap();
    return parse(file.readAll());
  }();
  return info;
}

QString version() { return load().value(QStringLiteral("CFBundleShortVersionString")).toString(); }
QString identifier() { return load().value(QStringLiteral("CFBundleIdentifier")).toString(); }

QString resourcePath(const QString& name, const QString& type) {
  load();  // registers the bundle's resources
  // Gives ":/bundle/header-logo.png" for "header-logo" and "png", without checking that it exists.
  return QStringLiteral(":/bundle/%1.%2").arg(name, type);
}

}  // namespace ambio::BundleInfo
