/*
 * Lists the installed effects by querying the component manager once per effect type, turning each
 * component into an item and sorting the combined list. Conversion and sorting work only on their
 * arguments, so they can be used without querying the system.
 */
#include "audio/plugins/PluginCatalog.h"

#include <algorithm>

namespace ambio::PluginCatalog {

namespace {

// UTF-8 bytes order like code points; QString's own comparison orders UTF-16 units.
QByteArray sortKey(const QString& text) { return text.normalized(QString::NormalizationForm_C).toUtf8(); }

}  // namespace

Item itemFor(const platform::AudioComponent& component) {
  const auto& d = component.description;
  Item item;
  // Built from the codes alone, so a component keeps the same id from one read to the next.
  item.id = QStringLiteral("%1-%2-%3").arg(d.type).arg(d.subType).arg(d.manufacturer);
  item.name = QString::fromStdString(component.name);
  item.manufacturer = QString::fromStdString(component.manufacturerName);
  item.slot.type = d.type;
  item.slot.subType = d.subType;
  item.slot.manufacturer = d.manufacturer;
  item.slot.name = item.name;
  return item;
}

void sortItems(std::vector<Item>& items) {
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    // Composed keys make "é" equal whether it came as one code point or two. Items equal in both
    // keys keep their incoming order.
    const QByteArray makerA = sortKey(a.manufacturer), makerB = sortKey(b.manufacturer);
    if (makerA != makerB) return makerA < makerB;
    return sortKey(a.name) < sortKey(b.name);
  });
}

std::vector<Item> effects() {
  std::vector<Item> items;
  for (std::uint32_t type : {platform::kEffectType, platform::kMusicEffectType}) {
    // In Core Audio a zero code matches any value, so only the type narrows the search.
    for (const auto& component : platform::AudioComponentManager::componentsMatching({type, 0, 0}))
      items.push_back(itemFor(component));
  }
  sortItems(items);
  return items;
}

}  // namespace ambio::PluginCatalog
