#pragma once
// The installed effects, for the plug-in picker.
#include <QString>
#include <vector>

#include "audio/plugins/PluginSlot.h"
#include "platform/plugins/AudioComponent.h"

namespace ambio::PluginCatalog {

struct Item {
  QString id;  // type, subtype and manufacturer codes in decimal, joined by "-"
  QString name;
  QString manufacturer;
  PluginSlot slot;  // ready to insert: fresh identifier, the three codes, the name, no state
};

// Effects ('aufx') then music effects ('aumf'), sorted by manufacturer and then name.
// Synchronous; main thread.
std::vector<Item> effects();

// Pure parts, for the picker and its tests.
Item itemFor(const platform::AudioComponent& component);
// Stable sort by manufacturer, then name, both by code point after canonical composition.
void sortItems(std::vector<Item>& items);

}  // namespace ambio::PluginCatalog
