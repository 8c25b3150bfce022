#pragma once
// The application bundle's information, a resource fixed at build time (the stand-in for an
// information property list), and its named resources.
#include <QImage>
#include <QString>
#include <QVariantMap>

namespace ambio::BundleInfo {

// The entries of the bundle's information; empty when the resource is missing or unreadable.
QVariantMap load();

// Parses information written as a JSON object; empty on any error.
QVariantMap parse(const QByteArray& json);

QString version();     // "CFBundleShortVersionString", empty when absent
QString identifier();  // "CFBundleIdentifier", empty when absent

// The entries that declare the software-update feed address and its signing key.
inline constexpr char updateFeedKey[] = "UpdateFeedURL";
inline constexpr char updateSigningKey[] = "UpdateSigningKey";

// A bundle resource by name and type ("header-logo", "png"): its path in the resource system.
QString resourcePath(const QString& name, const QString& type);

}  // namespace ambio::BundleInfo
