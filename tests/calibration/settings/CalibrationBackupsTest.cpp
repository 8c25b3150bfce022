/*
 * Checks how calibration backups are keyed, stored, found again and merged into a speaker
 * configuration. A configuration is stored in the user defaults under a key made of the device UID
 * and, where there is one, the calibration's ID. load() returns the readable entries and whether
 * some were dropped, find() picks the one for the current device and calibration, and restored()
 * copies its calibration values into the current configuration. Data that cannot be read is set
 * aside under a second key when the next store writes the map.
 */
#include <gtest/gtest.h>

#include "calibration/settings/CalibrationBackups.h"

namespace ambio {
namespace {

namespace Backups = CalibrationBackups;

// The IDs differ only in their last digit, and their lower-case letters let the key test see the
// change to upper case.
const QUuid kFirst("{0a1b2c3d-0000-4000-8000-00000000000a}");
const QUuid kSecond("{0a1b2c3d-0000-4000-8000-00000000000b}");

// The trim serves as a label: it tells the tests which stored configuration came back.
SpeakerConfig configWithTrim(double trimDb) {
  SpeakerConfig c;
  c.deviceUID = "iface";
  c.layout = SpeakerLayout::s51;
  c.settings[Speaker::L].channel = 1;
  c.settings[Speaker::L].trimDb = trimDb;
  return c;
}

TEST(CalibrationBackups, KeyIsTheUIDOrTheUIDAndTheUpperCaseCalibrationID) {
  EXPECT_EQ(Backups::keyFor("iface", std::nullopt), "iface");
  EXPECT_EQ(Backups::keyFor("iface", kFirst), "iface#0A1B2C3D-0000-4000-8000-00000000000A");
}

TEST(CalibrationBackups, BareUIDBackupServesOnlyTheFirstCalibration) {
  platform::UserDefaults defaults;
  Backups::store(defaults, Backups::keyFor("iface", std::nullopt), configWithTrim(-3));
  const auto backups = Backups::load(defaults).backups;
  const auto current = configWithTrim(0);

  struct Case {
    const char* name;
    std::optional<QUuid> active;
    std::optional<QUuid> first;
    bool found;
  };
  // A backup under the bare UID belongs to the first calibration, so it is found when that one is
  // active or when there are none. With kSecond active and kFirst first, it must stay hidden.
  const Case cases[] = {
      {"no calibrations", std::nullopt, std::nullopt, true},
      {"first calibration active", kFirst, kFirst, true},
      {"another calibration active", kSecond, kFirst, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Backups::find(backups, current, c.active, c.first).has_value(), c.found) << c.name;

  SpeakerConfig elsewhere = current;
  elsewhere.deviceUID = "other";
  EXPECT_FALSE(Backups::find(backups, elsewhere, std::nullopt, std::nullopt));
}

TEST(CalibrationBackups, OwnKeyWinsAndAStoreReplacesOnlyItsKey) {
  platform::UserDefaults defaults;
  Backups::store(defaults, "iface", configWithTrim(-1));
  Backups::store(defaults, Backups::keyFor("iface", kFirst), configWithTrim(-2));
  Backups::store(defaults, Backups::keyFor("iface", kFirst), configWithTrim(-4));
  const auto backups = Backups::load(defaults).backups;
  // Three stores leave two entries, because the last two share a key. The trim found must be -4:
  // -1 would be the bare UID's entry and -2 the replaced one.
  ASSERT_EQ(backups.size(), 2u);
  const auto found = Backups::find(backups, configWithTrim(0), kFirst, kFirst);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->settings.at(Speaker::L).trimDb, -4);
}

TEST(CalibrationBackups, OneUnreadableEntryDropsOnlyItselfAndIsKeptAside) {
  platform::UserDefaults defaults;
  // The number in place of a text makes "broken" unreadable, while "iface" is complete even with
  // an empty settings list.
  const QByteArray stored = R"({"broken":{"deviceUID":3},"iface":{"deviceUID":"iface","layout":"2.0","settings":[]}})";
  defaults.set(Backups::key, stored);
  auto loaded = Backups::load(defaults);
  EXPECT_TRUE(loaded.droppedSome);
  ASSERT_EQ(loaded.backups.size(), 1u);
  EXPECT_TRUE(loaded.backups.contains("iface"));

  Backups::store(defaults, "other", configWithTrim(-6));
  // The whole former value is kept, byte for byte, not just the broken entry. The map itself now
  // holds only "iface" and "other", so the next load drops nothing.
  EXPECT_EQ(defaults.dataValue(Backups::unreadableKey), stored);
  loaded = Backups::load(defaults);
  EXPECT_FALSE(loaded.droppedSome);
  EXPECT_EQ(loaded.backups.size(), 2u);
}

TEST(CalibrationBackups, AnUnreadableMapCountsAsNoBackups) {
  platform::UserDefaults defaults;
  // Valid JSON, but a list where a map is expected, so no entry can be saved from it.
  defaults.set(Backups::key, QByteArray("[]"));
  EXPECT_TRUE(Backups::load(defaults).backups.empty());
  Backups::store(defaults, "iface", configWithTrim(-1));
  EXPECT_EQ(Backups::load(defaults).backups.size(), 1u);
  EXPECT_EQ(defaults.dataValue(Backups::unreadableKey), QByteArray("[]"));
}

TEST(CalibrationBackups, RestorePutsBackOnlyTrimDelayPolarityAndEqualisers) {
  SpeakerConfig backup = configWithTrim(-3);
  backup.settings[Speaker::L].delayMs = 2.5;
  backup.settings[Speaker::L].invert = true;
  backup.settings[Speaker::L].eqEnabled = false;
  backup.settings[Speaker::L].eq = {EQBand{}};
  // Mute, channel, master level and target curve differ from the current configuration on purpose:
  // if one of them were restored, the checks below would show it.
  backup.settings[Speaker::L].mute = true;
  backup.settings[Speaker::L].channel = 9;
  backup.masterDb = -10;
  backup.targetCurve = TargetCurve::warm;

  SpeakerConfig current = configWithTrim(-8);
  current.layout = SpeakerLayout::s71;  // grew since the backup
  current.settings[Speaker::L].plugins = {PluginSlot{}};
  auto& lrsBefore = current.settings[Speaker::Lrs];
  lrsBefore.channel = 7;
  lrsBefore.trimDb = -5;
  lrsBefore.delayMs = 1;
  lrsBefore.mute = true;
  current.settings[Speaker::Ltf].trimDb = -2;  // outside 7.1
  current.masterDb = 3;
  current.targetCurve = TargetCurve::studio;

  const auto r = Backups::restored(current, backup);
  const auto& l = r.settings.at(Speaker::L);
  EXPECT_EQ(l.trimDb, -3);
  EXPECT_EQ(l.delayMs, 2.5);
  EXPECT_TRUE(l.invert);
  EXPECT_FALSE(l.eqEnabled);
  EXPECT_EQ(l.eq.size(), 1u);
  EXPECT_EQ(l.channel, 1);
  EXPECT_FALSE(l.mute);
  EXPECT_EQ(l.plugins.size(), 1u);

  const auto& lrs = r.settings.at(Speaker::Lrs);  // no setting in the backup: defaults
  EXPECT_EQ(lrs.trimDb, 0);
  EXPECT_EQ(lrs.delayMs, 0);
  EXPECT_EQ(lrs.channel, 7);
  EXPECT_TRUE(lrs.mute);
  EXPECT_TRUE(r.settings.contains(Speaker::C));  // in the layout, added with defaults
  // A speaker outside the current layout is left as it was; resetting it like Lrs would give 0.
  EXPECT_EQ(r.settings.at(Speaker::Ltf).trimDb, -2);
  EXPECT_EQ(r.masterDb, 3);
  EXPECT_EQ(r.targetCurve, TargetCurve::studio);
  EXPECT_EQ(r.layout, SpeakerLayout::s71);
}

}  // namespace
}  // namespace ambio
