#pragma once
// One Audio Unit effect inserted in a speaker's chain. The loaded instance, its load state and
// its error are keyed by the slot's id.
#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>

#include "platform/json/JsonReader.h"
#include "platform/json/JsonValue.h"

namespace ambio {

namespace json = platform::json;

struct PluginSlot {
  QUuid id = QUuid::createUuid();
  std::uint32_t type = 0;  // component type code
  std::uint32_t subType = 0;
  std::uint32_t manufacturer = 0;
  QString name;
  std::optional<QByteArray> state;  // the effect's saved full state; none until saved
  bool bypass = false;

  json::Value toJson() const;
  // A slot stored without "id" gets a new one each time it is read, until written back.
  // Throws json::DecodeError.
  static PluginSlot fromJson(const QJsonValue& value,
                             json::DateStyle dates = json::DateStyle::secondsSinceReference);

  friend bool operator==(const PluginSlot&, const PluginSlot&) = default;
};

}  // namespace ambio
