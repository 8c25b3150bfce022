/*
 * Drives SpeakerStore against a UserDefaults and checks both what the store reports and what it
 * leaves under its keys: the current configuration, the configuration and the calibrations of each
 * interface, and which calibration is active. Stored values are set before the store is
 * constructed, because it reads them then; changes go in through setConfig, bindings or the
 * calibration calls and are compared with the stored values. The fixture's defaults live in
 * memory, while the tests about reopening and file contents use a plist in a temporary directory.
 * The drag test compares the store's saves with fullSave, which encodes the same state from
 * scratch, so that helper must follow any change of the stored format.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <limits>

#include "audio/store/SpeakerStore.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"
#include "platform/json/Uuid.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using platform::UserDefaults;

namespace {

// The fixed date 100 is a marker: a calibration that still carries it was not rewritten by a save.
// The id is new on each call, so keep the returned value to refer to the calibration later.
CalibrationProfile profile(const QString& name, const SpeakerConfig& config) {
  return CalibrationProfile{QUuid::createUuid(), name, config, platform::Date{100}};
}

// Stores calibrations for one interface and makes `active` its active one, as an earlier run
// would have left them.
void storeProfiles(UserDefaults& d, const QString& uid, const std::vector<CalibrationProfile>& list,
                   const QUuid& active) {
  // Both keys are replaced whole, so a second call for another interface would drop the first
  // one's list. `active` need not be in `list`; the stale calibration test relies on that.
  json::Array array;
  for (const auto& p : list) array.append(p.toJson());
  d.set(SpeakerStore::profilesKey, *json::encode(json::Object().add(uid, array)));
  // The active map is a defaults dictionary of interface to UUID text, unlike the calibrations
  // above, which are stored as JSON bytes.
  d.set(SpeakerStore::activeKey, platform::DefaultsDictionary{{uid, json::uuidString(active)}});
}

// GoogleTest builds a new fixture for each test, so no saved value passes from one test to
// another. Table tests make their own UserDefaults per case for the same reason.
struct SpeakerStoreTest : ::testing::Test {
  UserDefaults defaults;  // in memory
};

}  // namespace

TEST_F(SpeakerStoreTest, FirstLaunchHasNothingAndWritesNothing) {
  SpeakerStore store(defaults);
  EXPECT_FALSE(store.config());
  EXPECT_TRUE(store.profiles().empty());
  EXPECT_FALSE(store.activeProfileID());
  EXPECT_FALSE(store.applyMessage());
  // Asking the store for its state must not create keys either, so this comes after the getters
  // above.
  for (const QString& k : {SpeakerStore::key, SpeakerStore::byDeviceKey, SpeakerStore::profilesKey,
                           SpeakerStore::activeKey})
    EXPECT_FALSE(defaults.contains(k)) << k.toStdString();
}

TEST_F(SpeakerStoreTest, SettingAConfigurationSavesItAndCreatesTheFirstCalibration) {
  SpeakerStore store(defaults);
  const SpeakerConfig c = test::layoutOnOutputs("A", SpeakerLayout::s51);
  ASSERT_TRUE(store.setConfig(c));
  ASSERT_EQ(store.profiles().size(), 1u);
  // The name is derived from the layout, s51 giving "Sala 5.1". The layout change test depends on
  // this exact form.
  EXPECT_EQ(store.profiles()[0].name, QStringLiteral("Sala 5.1"));
  EXPECT_EQ(store.profiles()[0].config, c);
  EXPECT_EQ(store.activeProfileID(), store.profiles()[0].id);
  EXPECT_TRUE(store.hasSaved("A"));
  EXPECT_FALSE(store.hasSaved("B"));
  // Decoded from the defaults, not asked of the store, so it proves that the configuration was
  // written and reads back equal.
  EXPECT_EQ(json::decodeRecord<SpeakerConfig>(*defaults.dataValue(SpeakerStore::key)), c);
  EXPECT_EQ(defaults.dictionaryValue(SpeakerStore::activeKey)->at("A").toString(),
            json::uuidString(*store.activeProfileID()));
}

TEST_F(SpeakerStoreTest, ReopenedStoreHasTheSameState) {
  QTemporaryDir dir;
  const QString path = dir.filePath("defaults.plist");
  std::map<QString, SpeakerConfig> byDevice;
  std::map<QString, std::vector<CalibrationProfile>> allProfiles;
  std::map<QString, QUuid> active;
  SpeakerConfig last;
  {
    // This store and its defaults are destroyed at the end of the block, so the second pair can
    // only get its state from the file. What is expected is copied out before that.
    UserDefaults file(path);
    SpeakerStore store(file);
    store.setConfig(test::layoutOnOutputs("A", SpeakerLayout::s714));
    SpeakerConfig b = test::layoutOnOutputs("B", SpeakerLayout::s51);
    b.targetCurve = TargetCurve::studio;
    b.settings[Speaker::C].eq = {EQBand{}};
    b.settings[Speaker::C].plugins = {PluginSlot{QUuid::createUuid(), 1, 2, 3, "Comp", QByteArray("st"), true}};
    store.setConfig(b);
    // B was set last, so the binding edits B. The trim of -3.5 must then show up in the current
    // configuration, in B's entry and in B's calibration after reopening.
    store.binding(Speaker::L, &SpeakerSetting::trimDb).set(-3.5);
    byDevice = store.byDevice();
    allProfiles = store.allProfiles();
    active = store.activeByDevice();
    last = *store.config();
  }
  UserDefaults file(path);
  SpeakerStore reopened(file);
  EXPECT_EQ(reopened.config(), last);
  EXPECT_EQ(reopened.byDevice(), byDevice);
  EXPECT_EQ(reopened.allProfiles(), allProfiles);
  EXPECT_EQ(reopened.activeByDevice(), active);
  // The plain list and active id are those of the current configuration's interface, here B, while
  // the maps cover A as well.
  EXPECT_EQ(reopened.profiles(), allProfiles.at("B"));
  EXPECT_EQ(reopened.activeProfileID(), active.at("B"));
}

TEST_F(SpeakerStoreTest, LayoutChangeRenamesOnlyDefaultNamedCalibrations) {
  struct Case {
    const char* name;
    const char* renamedTo;
  };
  // Going from 5.1 to 7.1, only a name that matches the old layout's default exactly is replaced.
  // A trailing space already makes it the user's own name, and "Sala 7.1" is not the default for
  // 5.1, so it stays as it is.
  const Case cases[] = {{"Sala 5.1", "Sala 7.1"}, {"Sala 5.1 ", "Sala 5.1 "}, {"Cine", "Cine"}, {"Sala 7.1", "Sala 7.1"}};
  for (const auto& c : cases) {
    UserDefaults d;
    const auto p = profile(QString::fromUtf8(c.name), test::layoutOnOutputs("A", SpeakerLayout::s51));
    storeProfiles(d, "A", {p}, p.id);
    SpeakerStore store(d);
    store.setConfig(test::layoutOnOutputs("A", SpeakerLayout::s71));
    ASSERT_EQ(store.profiles().size(), 1u);
    EXPECT_EQ(store.profiles()[0].name, QString::fromUtf8(c.renamedTo)) << c.name;
    EXPECT_EQ(store.profiles()[0].config, *store.config());
    // The date moves in all four cases, because the calibration's configuration changed even where
    // its name did not.
    EXPECT_NE(store.profiles()[0].modified, platform::Date{100});
  }
}

TEST_F(SpeakerStoreTest, UnchangedConfigurationKeepsTheCalibrationDate) {
  const auto p = profile("Cine", test::layoutOnOutputs("A", SpeakerLayout::s51));
  storeProfiles(defaults, "A", {p}, p.id);
  SpeakerStore store(defaults);
  store.setConfig(test::layoutOnOutputs("A", SpeakerLayout::s51));  // publishes the interface's list once
  // The spies are attached after the first setConfig, so the counts cover just the two repeated
  // calls below.
  QSignalSpy configs(&store, &SpeakerStore::configChanged);
  QSignalSpy profiles(&store, &SpeakerStore::profilesChanged);
  QSignalSpy active(&store, &SpeakerStore::activeProfileIDChanged);
  store.setConfig(test::layoutOnOutputs("A", SpeakerLayout::s51));
  store.setConfig(test::layoutOnOutputs("A", SpeakerLayout::s51));
  EXPECT_EQ(store.profiles()[0].modified, platform::Date{100});
  EXPECT_EQ(configs.count(), 2);   // every set is published
  EXPECT_EQ(profiles.count(), 0);  // the list did not change
  EXPECT_EQ(active.count(), 0);
}

TEST_F(SpeakerStoreTest, StaleActiveCalibrationMakesTheFirstActive) {
  const auto first = profile("Uno", test::layoutOnOutputs("A", SpeakerLayout::stereo));
  const auto second = profile("Dos", test::layoutOnOutputs("A", SpeakerLayout::stereo));
  // The stored active id is a random one that matches neither calibration.
  storeProfiles(defaults, "A", {first, second}, QUuid::createUuid());
  SpeakerStore store(defaults);
  store.setConfig(test::layoutOnOutputs("A", SpeakerLayout::s51));
  // The first save only repairs the active id: "Uno" becomes active but keeps its stereo
  // configuration. The second save finds it active and carries the 5.1 configuration into it,
  // while "Dos" is never touched.
  EXPECT_EQ(store.activeProfileID(), first.id);
  EXPECT_EQ(store.profiles()[0].config, first.config);  // not carried in this save
  store.setConfig(test::layoutOnOutputs("A", SpeakerLayout::s51));
  EXPECT_EQ(store.profiles()[0].config, test::layoutOnOutputs("A", SpeakerLayout::s51));
  EXPECT_EQ(store.profiles()[1], second);
}

TEST_F(SpeakerStoreTest, BindingsReadDefaultsAndWriteWholeSaves) {
  SpeakerStore store(defaults);
  // The bindings are made before any configuration exists and used again after one is set, so they
  // must look up the store's state on each call instead of holding a copy.
  const auto trim = store.binding(Speaker::Ltr, &SpeakerSetting::trimDb);
  const auto eqOn = store.binding(Speaker::Ltr, &SpeakerSetting::eqEnabled);
  trim.set(-6);  // no configuration: nothing happens
  EXPECT_FALSE(store.config());
  EXPECT_FALSE(defaults.contains(SpeakerStore::key));
  // With no configuration, reading gives the field's default: 0 for the trim and true for
  // eqEnabled.
  EXPECT_EQ(trim.get(), 0);
  EXPECT_TRUE(eqOn.get());

  store.setConfig(test::layoutOnOutputs("A", SpeakerLayout::stereo));
  trim.set(-6);
  // Writing one field must leave a whole entry for the speaker, with the channel at 0 because only
  // the trim was set.
  ASSERT_TRUE(store.config()->settings.contains(Speaker::Ltr));
  EXPECT_EQ(store.config()->settings.at(Speaker::Ltr).channel, 0);
  EXPECT_EQ(trim.get(), -6);
  store.binding(Speaker::L, &SpeakerSetting::eq).set({EQBand{}});
  store.binding(Speaker::L, &SpeakerSetting::channel).set(9);
  EXPECT_EQ(store.config()->settings.at(Speaker::L).eq.size(), 1u);
  // Each binding write is a complete save, so the stored bytes and the active calibration match
  // the current configuration without a further call.
  EXPECT_EQ(json::decodeRecord<SpeakerConfig>(*defaults.dataValue(SpeakerStore::key)), store.config());
  EXPECT_EQ(store.profiles()[0].config, store.config());
}

TEST_F(SpeakerStoreTest, NonFiniteNumbersNeverEnterTheConfiguration) {
  SpeakerStore store(defaults);
  store.setConfig(test::layoutOnOutputs("A", SpeakerLayout::s51));
  const auto config = store.config();
  // Raw bytes are kept so that a refused change can be shown to leave the stored value exactly as
  // it was.
  const auto storedBytes = defaults.dataValue(SpeakerStore::key);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // JSON has no form for NaN or infinity, and NaN is not even equal to itself. The cases cover a
  // plain field, an infinite one, a value nested inside an EQ band and, through setConfig, the
  // master level.
  store.binding(Speaker::L, &SpeakerSetting::trimDb).set(nan);
  store.binding(Speaker::R, &SpeakerSetting::delayMs).set(inf);
  EQBand bad;
  bad.gainDb = nan;
  store.binding(Speaker::C, &SpeakerSetting::eq).set({bad});
  SpeakerConfig master = *config;
  master.masterDb = -inf;
  // setConfig reports the refusal by returning false, and the earlier configuration stays current.
  EXPECT_FALSE(store.setConfig(master));
  EXPECT_EQ(store.config(), config);
  EXPECT_EQ(defaults.dataValue(SpeakerStore::key), storedBytes);
  // Persistence goes on afterwards.
  store.binding(Speaker::L, &SpeakerSetting::trimDb).set(-1);
  EXPECT_EQ(json::decodeRecord<SpeakerConfig>(*defaults.dataValue(SpeakerStore::key))->settings.at(Speaker::L).trimDb, -1);
}

TEST_F(SpeakerStoreTest, OneUnreadableInterfaceLosesOnlyItselfAndIsKeptAside) {
  const QByteArray good = *json::encodeRecord(test::layoutOnOutputs("A", SpeakerLayout::s51));
  // Both entries are valid JSON, but B's layout "9.9" is not one the store can read, so the
  // failure belongs to B alone.
  const QByteArray stored = "{\"A\":" + good + ",\"B\":{\"deviceUID\":\"B\",\"layout\":\"9.9\",\"settings\":[]}}";
  defaults.set(SpeakerStore::byDeviceKey, stored);
  {
    SpeakerStore store(defaults);
    EXPECT_TRUE(store.hasSaved("A"));
    EXPECT_FALSE(store.hasSaved("B"));
    EXPECT_FALSE(defaults.contains(SpeakerStore::byDeviceKey + ".unreadable"));  // nothing written yet
    // This save rewrites the interfaces without B, so the original bytes must be copied aside
    // before they are replaced.
    store.setConfig(test::layoutOnOutputs("C", SpeakerLayout::s51));
    EXPECT_EQ(defaults.dataValue(SpeakerStore::byDeviceKey + ".unreadable"), stored);
    EXPECT_TRUE(store.hasSaved("A"));
  }
  // A later start finds the data readable again and leaves the kept copy alone.
  SpeakerStore again(defaults);
  again.setConfig(test::layoutOnOutputs("D", SpeakerLayout::s51));
  EXPECT_EQ(defaults.dataValue(SpeakerStore::byDeviceKey + ".unreadable"), stored);
  // A from the original data plus C and D saved since. B survives only in the kept copy.
  EXPECT_EQ(again.byDevice().size(), 3u);
}

TEST_F(SpeakerStoreTest, OneUnreadableCalibrationLosesOnlyItself) {
  const auto keep = profile("Cine", test::layoutOnOutputs("A", SpeakerLayout::s51));
  const json::Object broken = json::Object().add("name", "Rota");  // no id, config or date
  // Two kinds of damage: A's list has one good and one broken calibration, and B holds text where
  // a list belongs.
  const QByteArray stored = *json::encode(json::Object().add("A", json::Array{keep.toJson(), broken}).add("B", "x"));
  defaults.set(SpeakerStore::profilesKey, stored);
  defaults.set(SpeakerStore::activeKey, platform::DefaultsDictionary{{"A", json::uuidString(keep.id)}});
  SpeakerStore store(defaults);
  ASSERT_EQ(store.allProfiles().at("A").size(), 1u);
  EXPECT_EQ(store.allProfiles().at("A")[0], keep);
  store.setConfig(test::layoutOnOutputs("A", SpeakerLayout::s51));
  EXPECT_EQ(store.profiles().size(), 1u);
  EXPECT_EQ(store.activeProfileID(), keep.id);
  // The copy holds the whole original value, including the part that was read without trouble.
  EXPECT_EQ(defaults.dataValue(SpeakerStore::profilesKey + ".unreadable"), stored);
}

TEST_F(SpeakerStoreTest, UnreadableStoredValuesCountAsAbsent) {
  struct Case {
    const char* name;
    QString key;
    platform::DefaultsValue value;
  };
  // The cases mix content that does not parse, a value of the wrong stored type, and valid JSON
  // whose top level is an array where an object is needed.
  const Case cases[] = {
      {"config not JSON", SpeakerStore::key, QByteArray("{")},
      {"config as text", SpeakerStore::key, QStringLiteral("{}")},
      {"interfaces as array", SpeakerStore::byDeviceKey, QByteArray("[]")},
      {"calibrations not JSON", SpeakerStore::profilesKey, QByteArray("nope")},
  };
  for (const auto& c : cases) {
    UserDefaults d;
    d.set(c.key, c.value);
    SpeakerStore store(d);
    EXPECT_FALSE(store.config()) << c.name;
    EXPECT_TRUE(store.byDevice().empty()) << c.name;
    EXPECT_TRUE(store.allProfiles().empty()) << c.name;
    // Only the key itself is compared here; the copy kept of an unreadable configuration goes
    // under a different key.
    EXPECT_EQ(d.value(c.key), c.value) << c.name;  // nothing written at start
  }
}

// The stored configuration that cannot be read is kept aside whole the moment it is found, so the
// first interface chosen may write over the key; a copy from an earlier start is never replaced.
TEST_F(SpeakerStoreTest, AnUnreadableConfigurationIsKeptAsideAtOnce) {
  const QString copyKey = SpeakerStore::key + SpeakerStore::unreadableSuffix;
  struct Case {
    const char* name;
    platform::DefaultsValue stored;
    std::optional<platform::DefaultsValue> earlierCopy;
  };
  const Case cases[] = {
      {"not JSON", QByteArray("{\"deviceUID\":"), std::nullopt},
      {"text instead of data", QStringLiteral("{}"), std::nullopt},
      {"a copy from an earlier start", QByteArray("[]"), QByteArray("older")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserDefaults d;
    d.set(SpeakerStore::key, c.stored);
    if (c.earlierCopy) d.set(copyKey, *c.earlierCopy);
    SpeakerStore store(d);
    EXPECT_FALSE(store.config());
    // The key of the copy is reported even when the copy was already there, as in the third case.
    EXPECT_EQ(store.unreadableConfigCopy(), std::optional<QString>(copyKey));
    // In the third case the stored "[]" is not kept and "older" stays. In the other two the stored
    // value is kept with its type, so text remains text.
    const platform::DefaultsValue kept = c.earlierCopy.value_or(c.stored);
    EXPECT_EQ(d.value(copyKey), kept) << "before anything is saved";
    store.setConfig(test::layoutOnOutputs("A", SpeakerLayout::s51));
    // The key now holds data even in the case where it held text before.
    EXPECT_TRUE(d.dataValue(SpeakerStore::key));
    EXPECT_EQ(d.value(copyKey), kept);
    EXPECT_EQ(store.unreadableConfigCopy(), std::optional<QString>(copyKey)) << "said for the whole run";
  }
  // A configuration that reads needs no copy.
  SpeakerStore readable(defaults);
  readable.setConfig(test::layoutOnOutputs("A", SpeakerLayout::s51));
  SpeakerStore again(defaults);
  EXPECT_TRUE(again.config());
  EXPECT_FALSE(again.unreadableConfigCopy());
  EXPECT_FALSE(defaults.contains(copyKey));
}

TEST_F(SpeakerStoreTest, ActiveMapKeepsValidIdentifiersAndIgnoresNonStrings) {
  const auto p = profile("Cine", test::layoutOnOutputs("A", SpeakerLayout::s51));
  {
    UserDefaults d;
    storeProfiles(d, "A", {p}, p.id);
    // Lower case UUID text is accepted, and the text for B that is no UUID drops only B's entry.
    d.set(SpeakerStore::activeKey, platform::DefaultsDictionary{{"A", json::uuidString(p.id).toLower()},
                                                                 {"B", "not-a-uuid"}});
    SpeakerStore store(d);
    EXPECT_EQ(store.activeByDevice(), (std::map<QString, QUuid>{{"A", p.id}}));
  }
  {
    UserDefaults d;
    storeProfiles(d, "A", {p}, p.id);
    // A value that is not a string is treated more strictly than a bad UUID: the 7 under B makes
    // the whole map count as empty, A's valid entry included.
    d.set(SpeakerStore::activeKey, platform::DefaultsDictionary{{"A", json::uuidString(p.id)}, {"B", 7}});
    SpeakerStore store(d);
    EXPECT_TRUE(store.activeByDevice().empty());
  }
}

TEST_F(SpeakerStoreTest, StoredConfigurationIsRestoredAtStart) {
  const auto p = profile("Cine", test::layoutOnOutputs("A", SpeakerLayout::s51));
  storeProfiles(defaults, "A", {p}, p.id);
  // The key for configurations by interface is left unset, yet hasSaved("A") must be true, so the
  // restored current configuration counts as saved for its interface.
  defaults.set(SpeakerStore::key, *json::encodeRecord(test::layoutOnOutputs("A", SpeakerLayout::s51)));
  SpeakerStore store(defaults);
  ASSERT_TRUE(store.config());
  EXPECT_EQ(*store.config(), test::layoutOnOutputs("A", SpeakerLayout::s51));
  EXPECT_EQ(store.profiles(), (std::vector<CalibrationProfile>{p}));
  EXPECT_EQ(store.activeProfileID(), p.id);
  EXPECT_TRUE(store.hasSaved("A"));
}

namespace {

// The values of the four keys as a save that encodes the whole state afresh writes them.
std::map<QString, platform::DefaultsValue> fullSave(const SpeakerStore& store) {
  json::Object devices;
  for (const auto& [uid, config] : store.byDevice()) devices.add(uid, config.toJson());
  json::Object calibrations;
  for (const auto& [uid, list] : store.allProfiles()) {
    json::Array array;
    for (const auto& p : list) array.append(p.toJson());
    calibrations.add(uid, std::move(array));
  }
  platform::DefaultsDictionary active;
  for (const auto& [uid, id] : store.activeByDevice()) active.emplace(uid, json::uuidString(id));
  // The current configuration is dereferenced, so the store must have one before this is called.
  return {{SpeakerStore::key, *json::encodeRecord(*store.config())},
          {SpeakerStore::byDeviceKey, *json::encode(devices)},
          {SpeakerStore::profilesKey, *json::encode(calibrations)},
          {SpeakerStore::activeKey, active}};
}

// Fills the configuration with values that are easy to encode differently by two routes: nested
// lists, fractions, a negative zero and a slash in a name. The UUIDs are new on each call, so a
// second call for the same interface gives a different configuration.
SpeakerConfig busyConfig(const QString& uid) {
  SpeakerConfig c = test::layoutOnOutputs(uid, SpeakerLayout::s714);
  c.targetCurve = TargetCurve::studio;
  for (auto& [speaker, s] : c.settings) {
    s.eq = {EQBand{}, EQBand{QUuid::createUuid(), EQType::highPass, 80, -0.0, 0.5, false}};
    s.trimDb = -1.5;
  }
  c.settings[Speaker::C].plugins = {PluginSlot{QUuid::createUuid(), 1, 2, 3, "Comp/1", QByteArray("st"), true}};
  return c;
}

}  // namespace

// A drag saves on every step and re-encodes only what changed; what it leaves stored must be
// exactly what encoding everything afresh gives, negative zeros (written "-0") included.
TEST_F(SpeakerStoreTest, DragWritesLeaveTheSameFileAsAFullSave) {
  QTemporaryDir dir;
  UserDefaults file(dir.filePath("drag.plist"));
  SpeakerStore store(file);
  store.setConfig(busyConfig("B"));
  store.setConfig(busyConfig("A"));
  store.duplicate(*store.activeProfileID());
  // Kept by id because this calibration is later renamed, activated and deleted, by which time its
  // place in the list may not matter.
  const QUuid other = store.profiles()[0].id;
  int step = 0;
  // Compares every key after a change, not just the one expected to move. The step number tells
  // which change left a stale piece behind.
  const auto check = [&] {
    ++step;
    for (const auto& [k, v] : fullSave(store)) EXPECT_EQ(file.value(k), v) << "step " << step << ' ' << k.toStdString();
  };
  check();

  const auto trim = store.binding(Speaker::L, &SpeakerSetting::trimDb);
  // 0.0 and -0.0 compare equal but are written differently, so a save that looked for changes with
  // == would leave the old text stored. The list crosses between them in both directions and also
  // repeats 0.0, where nothing changes.
  for (const double value : {-2.0, -0.5, -0.0, 0.0, -0.0, 0.5, 0.0, 0.0, -3.0}) {
    trim.set(value);
    check();
  }
  store.binding(Speaker::Rs, &SpeakerSetting::delayMs).set(-0.0);
  check();
  store.binding(Speaker::C, &SpeakerSetting::mute).set(true);
  check();
  store.binding(Speaker::C, &SpeakerSetting::eq).set({EQBand{}});
  check();
  store.rename(other, "Cine");
  check();
  store.activate(other);  // the current configuration is now the other calibration's
  check();
  trim.set(-0.0);
  check();
  SpeakerConfig master = *store.config();
  master.masterDb = -0.0;
  store.setConfig(master);
  check();
  store.setConfig(*store.config());
  check();
  store.setConfig(busyConfig("B"));  // another interface; A keeps its last configuration
  check();
  store.binding(Speaker::Ls, &SpeakerSetting::trimDb).set(-4);
  check();
  store.deleteProfile(store.profiles()[0].id);  // nothing: B has one calibration
  // Goes back to A, whose list holds `other`, so that the deletion after it has something to
  // remove.
  store.setConfig(store.byDevice().at("A"));
  store.deleteProfile(other);
  check();

  // The file itself: the same bytes as a file holding the full save's values.
  UserDefaults full(dir.filePath("full.plist"));
  std::vector<std::pair<QString, platform::DefaultsValue>> writes;
  for (auto& [k, v] : fullSave(store)) writes.emplace_back(k, v);
  // All the values are handed over in one call, and the file comparison below then covers the
  // layout of the file as well as its values.
  full.set(std::move(writes));
  QFile a(file.filePath()), b(full.filePath());
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(SpeakerStoreTest, SavingWhatIsStoredAlreadyRewritesNoFile) {
  QTemporaryDir dir;
  UserDefaults file(dir.filePath("same.plist"));
  SpeakerStore store(file);
  store.setConfig(busyConfig("A"));
  // With the file gone, its reappearance shows that something was written, which needs no
  // comparison of file times.
  ASSERT_TRUE(QFile::remove(file.filePath()));
  // Both routes to a save are tried with unchanged state: setting the current configuration again
  // and calling save directly.
  store.setConfig(*store.config());
  store.save();
  EXPECT_FALSE(QFile::exists(file.filePath()));
  // The trim goes from busyConfig's -1.5 to -2, a real change, so the file must come back. This
  // shows that the check above did not pass because saving had stopped.
  store.binding(Speaker::L, &SpeakerSetting::trimDb).set(-2);
  EXPECT_TRUE(QFile::exists(file.filePath()));
}
