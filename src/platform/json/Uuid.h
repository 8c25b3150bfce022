#pragma once
// Identifiers in stored text: 36 characters, upper-case hexadecimal with four hyphens
// (8-4-4-4-12). Reading accepts either case but nothing else (no braces, no spaces).
#include <QString>
#include <QUuid>
#include <optional>

namespace ambio::platform::json {

QString uuidString(const QUuid& id);
std::optional<QUuid> parseUuid(QStringView text);

}  // namespace ambio::platform::json
