/*
 * Converts a slot to a JSON object and back; both directions must use the same keys, or stored
 * slots no longer load.
 */
#include "audio/plugins/PluginSlot.h"

namespace ambio {

json::Value PluginSlot::toJson() const {
  json::Object o;
  o.add("id", id)
      .add("type", type)
      .add("subType", subType)
      .add("manufacturer", manufacturer)
      .add("name", name);
  // Tests presence, not length: a state that is present but empty is still written, while a slot
  // without one omits the key.
  if (state) o.add("state", json::Bytes{*state});
  o.add("bypass", bypass);
  return o;
}

PluginSlot PluginSlot::fromJson(const QJsonValue& value, json::DateStyle dates) {
  const json::Reader r(value, dates);
  PluginSlot slot;
  slot.id = r.value<QUuid>("id", QUuid::createUuid());
  slot.type = r.required<std::uint32_t>("type");
  slot.subType = r.required<std::uint32_t>("subType");
  slot.manufacturer = r.required<std::uint32_t>("manufacturer");
  slot.name = r.required<QString>("name");
  slot.state = r.optional<QByteArray>("state");
  slot.bypass = r.value<bool>("bypass", false);
  return slot;
}

}  // namespace ambio
