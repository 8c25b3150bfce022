/*
 * Turns components into catalogue items, sorts them and lists the installed effects. The first two
 * tests use made-up data, while the last depends on the test plug-ins being installed where
 * PluginCatalog::effects can find them.
 */
#include <gtest/gtest.h>

#include "audio/plugins/PluginCatalog.h"
#include "platform/plugins/TestPlugins.h"

using namespace ambio;
using namespace ambio::testing;

namespace {

// The id and slot keep their defaults, as the sorting test looks only at manufacturer and name.
PluginCatalog::Item item(const char* manufacturer, const char* name) {
  PluginCatalog::Item i;
  i.manufacturer = QString::fromUtf8(manufacturer);
  i.name = QString::fromUtf8(name);
  return i;
}

std::vector<QString> names(const std::vector<PluginCatalog::Item>& items) {
  std::vector<QString> out;
  for (const auto& i : items) out.push_back(i.name);
  return out;
}

}  // namespace

TEST(PluginCatalog, ItemCarriesTheCodesAsIdAndAReadySlot) {
  platform::AudioComponent component{{platform::kEffectType, 7, 4294967295u}, "Vintage", "Ácme", "urn:x"};
  auto a = PluginCatalog::itemFor(component);
  auto b = PluginCatalog::itemFor(component);
  // The id joins the three codes in decimal. The last must be printed as unsigned, or it would
  // read -1.
  EXPECT_EQ(a.id, "1635083896-7-4294967295");
  EXPECT_EQ(a.name, "Vintage");
  EXPECT_EQ(a.manufacturer, QString::fromUtf8("Ácme"));
  EXPECT_EQ(a.slot.type, platform::kEffectType);
  EXPECT_EQ(a.slot.subType, 7u);
  EXPECT_EQ(a.slot.manufacturer, 4294967295u);
  EXPECT_EQ(a.slot.name, "Vintage");
  EXPECT_FALSE(a.slot.state);
  EXPECT_FALSE(a.slot.bypass);
  // Each call makes a slot with its own id, so two uses of one plug-in can be told apart.
  EXPECT_NE(a.slot.id, b.slot.id);
}

TEST(PluginCatalog, SortsByManufacturerThenNameByCodePoint) {
  std::vector<PluginCatalog::Item> items = {
      item("b", "Uno"),                  // lower case after every capital
      item("Zeta", "Dos"),
      item("Acme", "beta"),
      item("Acme", "Zorro"),             // capitals before lower case
      item("E\xCC\x81xito", "Tres"),     // É decomposed: composed before comparing
      item("\xC3\x89xito", "Cuatro"),    // É composed
      item("\xEF\xAC\x80", "Cinco"),     // U+FB00, after U+00C9 and before a supplementary character
      item("\xF0\x9F\x8E\xB5", "Seis"),  // U+1F3B5: UTF-16 order would put it before U+FB00
  };
  PluginCatalog::sortItems(items);
  // Once composed, both accented makers are equal, so the name decides and Cuatro precedes Tres,
  // reversing the input. Seis comes last by code point, although its first UTF-16 unit, D83C, is
  // lower than FB00.
  EXPECT_EQ(names(items), (std::vector<QString>{"Zorro", "beta", "Dos", "Uno", "Cuatro", "Tres", "Cinco", "Seis"}));
}

TEST(PluginCatalog, EffectsListsTheInstalledPlugins) {
  auto items = PluginCatalog::effects();
  auto has = [&](const char* uri) {
    auto codes = codesOf(uri);
    // This repeats the id format of itemFor, so a change there must be made here as well.
    auto id = QStringLiteral("%1-%2-%3").arg(codes.type).arg(codes.subType).arg(codes.manufacturer);
    return std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.id == id; });
  };
  EXPECT_TRUE(has(kGainUri));
  EXPECT_TRUE(has(kStereoUri));
  EXPECT_TRUE(has(kDebianAmpUri));
  // "Estéreo de prueba" is an 'aumf' yet sorts before the 'aufx' gain of the same maker.
  auto position = [&](const char* name) {
    return std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.name == QString::fromUtf8(name); });
  };
  EXPECT_LT(position("Estéreo de prueba"), position("Ganancia de prueba"));
}
