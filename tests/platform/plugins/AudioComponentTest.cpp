/*
 * Checks how an installed LV2 plug-in is turned into a component with three 32-bit codes: a type
 * that depends on MIDI input, and FNV-1a hashes of its URI and of its maker's name. The first case
 * pins the constants and the hash to literal numbers, because the later cases compute their
 * expected codes with that same hash. The rest look plug-ins up by URI or by codes.
 */
#include <gtest/gtest.h>

#include "TestPlugins.h"
#include "platform/plugins/AudioComponent.h"

using namespace ambio::platform;
using namespace ambio::testing;

TEST(AudioComponentCodes, FourCharCodesAndHashAreTheKnownValues) {
  // 1635083896 is 0x61756678, the ASCII bytes of "aufx"; the music effect's code on the next line
  // spells "aumf".
  EXPECT_EQ(kEffectType, 1635083896u);
  EXPECT_EQ(kMusicEffectType, 0x61756d66u);
  EXPECT_EQ(fnv1a32(""), 0x811c9dc5u);
  EXPECT_EQ(fnv1a32("a"), 0xe40c292cu);
  EXPECT_EQ(fnv1a32("foobar"), 0xbf9cf968u);
}

TEST(AudioComponentManager, ListsEffectsWithCodesFromUriAndMaintainer) {
  auto gain = installed(kGainUri);
  ASSERT_TRUE(gain);
  EXPECT_EQ(gain->name, "Ganancia de prueba");
  EXPECT_EQ(gain->manufacturerName, "Tessaro Pruebas");
  EXPECT_EQ(gain->description, (ComponentDescription{kEffectType, fnv1a32(kGainUri), fnv1a32("Tessaro Pruebas")}));
}

TEST(AudioComponentManager, MidiInputMakesAMusicEffect) {
  auto stereo = installed(kStereoUri);
  ASSERT_TRUE(stereo);
  EXPECT_EQ(stereo->description.type, kMusicEffectType);
}

TEST(AudioComponentManager, WithoutMaintainerTheUriAuthorityNamesTheManufacturer) {
  auto broken = installed(kBrokenUri);
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->manufacturerName, "tessaro.example");
  // The code is hashed from the fallback name, so name and code still agree when the maintainer is
  // absent.
  EXPECT_EQ(broken->description.manufacturer, fnv1a32("tessaro.example"));
}

TEST(AudioComponentManager, LeavesOutPluginsNeedingUnsuppliedFeatures) {
  EXPECT_FALSE(installed(kNeedsFeatureUri));
}

TEST(AudioComponentManager, MatchesByTypeAndFindsByAllThreeCodes) {
  for (const auto& c : AudioComponentManager::componentsMatching({kMusicEffectType, 0, 0}))
    EXPECT_EQ(c.description.type, kMusicEffectType) << c.uri;
  auto gainCodes = codesOf(kGainUri);
  EXPECT_EQ(AudioComponentManager::componentsMatching(gainCodes).size(), 1u);
  ASSERT_TRUE(AudioComponentManager::find(gainCodes));
  EXPECT_EQ(AudioComponentManager::find(gainCodes)->uri, kGainUri);
  auto wrongMaker = gainCodes;
  // Flipping one bit leaves type and subtype matching, so only the manufacturer comparison can
  // make this lookup fail.
  wrongMaker.manufacturer ^= 1;
  EXPECT_FALSE(AudioComponentManager::find(wrongMaker));
}

TEST(AudioComponentManager, FindsTheInstalledDebianExample) {
  auto amp = installed(kDebianAmpUri);
  ASSERT_TRUE(amp) << "lv2-examples is part of the set-up";
  EXPECT_EQ(amp->description.type, kEffectType);
}
