/*
 * Exercises a SpeakerStore over in-memory defaults: creating, duplicating, renaming, deleting,
 * activating, exporting and importing the calibrations of one interface. Fixture tests start from
 * a single active calibration on interface "A" and compare two views of the store: the list in
 * profiles() and the current configuration in config(). Creating, duplicating, activating or
 * importing makes a calibration active and loads its configuration, while setConfig() saves into
 * whichever one is active, so the order of these calls decides which calibration holds a value.
 * Some tests open a second store on the same defaults to see what was saved.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "audio/model/CalibrationSettingsTarget.h"
#include "audio/store/SpeakerStore.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"
#include "platform/json/Uuid.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using platform::UserDefaults;

namespace {

// A configuration with something calibrated in it: trims, delays, a band, a mute, a plug-in.
SpeakerConfig calibrated(const QString& uid) {
  // The layout helper supplies the speakers and their channels; the values below are set on top so
  // that a copy, a reset or a reload can be told apart from a fresh configuration.
  SpeakerConfig c = test::layoutOnOutputs(uid, SpeakerLayout::s71);
  c.masterDb = -3;
  c.settings[Speaker::L].trimDb = -2.5;
  c.settings[Speaker::R].delayMs = 1.2;
  c.settings[Speaker::R].mute = true;
  c.settings[Speaker::C].invert = true;
  c.settings[Speaker::C].eq = {EQBand{QUuid::createUuid(), EQType::peak, 120, -4, 2, true}};
  // The band and the slot get random ids on each call, so two results of this function differ as a
  // whole even for the same uid.
  c.settings[Speaker::C].plugins = {PluginSlot{QUuid::createUuid(), 1, 2, 3, "Comp", QByteArray("st"), false}};
  return c;
}

// Keeps the store's order, which the expected lists rely on: new calibrations go to the end.
std::vector<QString> names(const SpeakerStore& store) {
  std::vector<QString> out;
  for (const auto& p : store.profiles()) out.push_back(p.name);
  return out;
}

// A set merges repeated ids, so its size counts distinct ids and not slots. With calibrated() only
// C has a plug-in, which gives a size of 1.
std::set<QUuid> pluginIds(const SpeakerConfig& c) {
  std::set<QUuid> ids;
  for (const auto& [speaker, s] : c.settings)
    for (const auto& slot : s.plugins) ids.insert(slot.id);
  return ids;
}

// The target is spliced into the JSON without escaping, so it must hold no quotes or backslashes.
// An unknown curve name is fine and still gives a well-formed record.
QByteArray settingsRecord(const QString& target) {
  return QByteArray(R"({"micChannel":1,"target":")") + target.toUtf8() +
         R"(","maxFrequency":10000,"positions":3,"levelDb":-20,"maxBands":8})";
}

// One interface "A" with a calibrated configuration, its first calibration renamed to `first`.
struct SavedCalibrationsTest : ::testing::Test {
  // Must stay declared before the store, which is built on it: members are constructed in
  // declaration order and destroyed in reverse.
  UserDefaults defaults;  // in memory
  SpeakerStore store{defaults};

  // Saving a first configuration is what gives the interface its first, active calibration. If the
  // assertion fails, the test body is not run.
  void SetUp() override { ASSERT_TRUE(store.setConfig(calibrated("A"))); }
  QUuid idOf(const QString& name) const {
    for (const auto& p : store.profiles())
      if (p.name == name) return p.id;
    ADD_FAILURE() << "no calibration " << name.toStdString();
    return {};
  }
  // Dereferences the optional, so it needs an interface with an active calibration, as SetUp
  // leaves it. The id comes back by value: one kept in a variable still names the same calibration
  // after another becomes active.
  QUuid active() const { return *store.activeProfileID(); }
};

}  // namespace

// A clash adds a number to the whole name as typed. "cine" meets "Cine" and becomes "cine 2";
// "Cine 2" then meets "cine 2" and becomes "Cine 2 2". Leading blanks count as part of the name
// here, so "  Cine" meets nothing, whereas rename() would trim it.
TEST_F(SavedCalibrationsTest, CreatedNamesAreUniqueWithoutRegardToCase) {
  store.rename(active(), "Sala 7.1.4");
  store.createProfile("Cine", SpeakerLayout::s71, true, std::nullopt);
  store.createProfile("cine", SpeakerLayout::s71, true, std::nullopt);
  store.createProfile("Cine 2", SpeakerLayout::s71, true, std::nullopt);
  store.createProfile("  Cine", SpeakerLayout::s71, true, std::nullopt);  // not trimmed
  EXPECT_EQ(names(store), (std::vector<QString>{"Sala 7.1.4", "Cine", "cine 2", "Cine 2 2", "  Cine"}));
  EXPECT_EQ(store.activeProfile()->name, "  Cine");
}

TEST_F(SavedCalibrationsTest, CreatingWithoutKeepingClearsAllButChannelsAndMutes) {
  // Copied before creating, because config() shows the new calibration afterwards.
  const SpeakerConfig before = *store.config();
  store.createProfile("Nueva", SpeakerLayout::s71, false, TargetCurve::warm);
  const SpeakerConfig& c = *store.config();
  EXPECT_EQ(store.activeProfile()->name, "Nueva");
  EXPECT_EQ(c.masterDb, 0);
  EXPECT_EQ(c.targetCurve, TargetCurve::warm);
  // Equal sizes rule out extra speakers, which the loop over the old settings would not notice.
  ASSERT_EQ(c.settings.size(), before.settings.size());
  for (const auto& [speaker, s] : before.settings) {
    // Starts from the defaults and takes over only channel and mute. R therefore keeps its mute
    // but loses its 1.2 ms delay, and C loses its inversion, band and plug-in.
    SpeakerSetting expected;
    expected.channel = s.channel;
    expected.mute = s.mute;
    EXPECT_EQ(c.settings.at(speaker), expected) << speaker.rawValue().toStdString();
  }
}

// A speaker that the larger layout adds gets no entry in the settings at all, rather than an entry
// with a default channel. The speakers shared by both layouts keep their values.
TEST_F(SavedCalibrationsTest, CreatingWithAnotherLayoutLeavesNewSpeakersUnassignedWithoutDevice) {
  store.createProfile("Alturas", SpeakerLayout::s714, true, std::nullopt);
  const SpeakerConfig& c = *store.config();
  EXPECT_EQ(c.layout, SpeakerLayout::s714);
  EXPECT_FALSE(c.settings.contains(Speaker::Ltf));
  EXPECT_EQ(c.settings.at(Speaker::L).trimDb, -2.5);
  EXPECT_EQ(c.masterDb, -3);
}

// Copies must not share a slot id with their original: the loaded plug-in is keyed by it, and a
// shared id would carry one calibration's plug-in state into the other on the next save.
TEST_F(SavedCalibrationsTest, CopiedConfigurationsGetFreshPluginSlotIds) {
  // Taken now because "Copia" becomes the active one below, which leaves this calibration inactive
  // when it is duplicated.
  const QUuid original = active();
  const auto originalIds = pluginIds(store.config().value());
  ASSERT_EQ(originalIds.size(), 1u);

  store.createProfile("Copia", SpeakerLayout::s71, true, std::nullopt);
  // Each operation activates its copy, so config() has to be read before the next one replaces it.
  const auto created = pluginIds(*store.config());
  store.duplicate(original);  // an inactive one, from its stored configuration
  const auto duplicated = pluginIds(*store.config());
  store.duplicate(active());  // the active one, from the current configuration
  const auto duplicatedActive = pluginIds(*store.config());

  for (const auto& ids : {created, duplicated, duplicatedActive}) {
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_FALSE(originalIds.contains(*ids.begin()));
  }
  // Copies must differ from one another too, not only from the original; one fixed replacement id
  // would pass the loop above and fail here.
  EXPECT_NE(created, duplicated);
  EXPECT_NE(duplicated, duplicatedActive);
  const auto& slot = store.config()->settings.at(Speaker::C).plugins.at(0);
  EXPECT_EQ(slot.state, QByteArray("st"));  // the saved state itself is copied
}

// The copy's name is the original's plus " (copia)", and only then is it made unique. The second
// copy of "Cine" therefore meets "Cine (copia)" and gets " 2" after the bracket.
TEST_F(SavedCalibrationsTest, DuplicatingTwiceNamesBothCopiesAndActivatesEach) {
  store.rename(active(), "Cine");
  const QUuid cine = active();
  store.duplicate(cine);
  EXPECT_EQ(store.activeProfile()->name, "Cine (copia)");
  store.duplicate(cine);
  EXPECT_EQ(store.activeProfile()->name, "Cine (copia) 2");
  EXPECT_EQ(names(store), (std::vector<QString>{"Cine", "Cine (copia)", "Cine (copia) 2"}));
  store.duplicate(QUuid::createUuid());  // unknown: nothing
  EXPECT_EQ(store.profiles().size(), 3u);
}

TEST_F(SavedCalibrationsTest, DuplicatingTheActiveCopiesTheCurrentConfiguration) {
  store.duplicate(active());
  // This second call makes new band and plug-in ids, so comparing whole configurations would fail.
  // L has neither, and its trim of -2.5 together with the master level shows that the values were
  // copied.
  SpeakerConfig expected = calibrated("A");
  EXPECT_EQ(store.config()->settings.at(Speaker::L), expected.settings.at(Speaker::L));
  EXPECT_EQ(store.config()->masterDb, -3);
}

// Insertion replaces only the interface UID, so a copy of an inactive calibration carries its
// own system-audio flag.
TEST_F(SavedCalibrationsTest, DuplicatingAnInactiveCalibrationKeepsItsStoredSystemAudioFlag) {
  // The flag is saved as off in the first calibration, then "Otra" is created and switched on. The
  // current flag and the one stored in the first calibration now disagree, which shows where the
  // duplicate takes its flag from.
  const QUuid first = active();
  SpeakerConfig off = *store.config();
  off.processSystemAudio = false;
  store.setConfig(off);
  store.createProfile("Otra", SpeakerLayout::s71, true, std::nullopt);
  SpeakerConfig on = *store.config();
  on.processSystemAudio = true;
  store.setConfig(on);
  // Checks the setup: switching the flag on in "Otra" must not have reached the first calibration,
  // or the result below would prove nothing.
  ASSERT_FALSE(store.profiles()[0].config.processSystemAudio);

  store.duplicate(first);
  EXPECT_FALSE(store.config()->processSystemAudio);
  EXPECT_EQ(store.config()->deviceUID, "A");
}

TEST_F(SavedCalibrationsTest, RenameTrimsBlanksAndTabsOnlyAndKeepsNamesUnique) {
  store.rename(active(), "Sala 7.1.4");
  store.createProfile("Cine", SpeakerLayout::s71, true, std::nullopt);
  const QUuid cine = active();
  // Renaming is not a change of the calibration itself: the date must be the same after the whole
  // series of renames.
  const platform::Date modified = store.activeProfile()->modified;
  struct Case {
    const char* what;
    QString to;
    QString expected;
  } cases[] = {
      {"blanks around", "  CINE  ", "CINE"},
      {"own name in other case", "cine", "cine"},
      {"taken by another", "Sala 7.1.4", "Sala 7.1.4 2"},
      {"taken in other case", "SALA 7.1.4", "SALA 7.1.4 2"},
      {"tabs and no-break blanks", QString("\t Cine\u00A0\t"), "Cine"},
      {"line break kept", "Cine\n", "Cine\n"},
      {"blanks only", "  \t ", "Cine\n"},
      {"empty", "", "Cine\n"},
  };
  // The rows run in order on one calibration, so a row can depend on the name left by the one
  // before. "cine" follows "CINE" and gets no number, since a calibration does not clash with
  // itself. The last two rows trim to nothing and leave "Cine\n" from the row above them.
  for (const auto& c : cases) {
    store.rename(cine, c.to);
    EXPECT_EQ(store.activeProfile()->name, c.expected) << c.what;
  }
  EXPECT_EQ(store.activeProfile()->modified, modified);
  store.rename(QUuid::createUuid(), "Nada");
  EXPECT_EQ(names(store), (std::vector<QString>{"Sala 7.1.4", "Cine\n"}));
  // Saved: a new store reads the new name.
  SpeakerStore reopened(defaults);
  EXPECT_EQ(reopened.profiles()[1].name, "Cine\n");
}

TEST_F(SavedCalibrationsTest, DeleteKeepsTheLastCalibration) {
  // Deleting the only calibration is ignored, so the interface keeps one to be active.
  store.deleteProfile(active());
  ASSERT_EQ(store.profiles().size(), 1u);
}

TEST_F(SavedCalibrationsTest, DeletingTheActiveLoadsTheFirstRemaining) {
  const QUuid first = active();
  store.createProfile("Estéreo", SpeakerLayout::stereo, false, std::nullopt);
  // The current layout has to differ from the first calibration's here; otherwise finding 7.1
  // after the deletion would not show that a configuration was loaded.
  ASSERT_EQ(store.config()->layout, SpeakerLayout::stereo);
  store.deleteProfile(active());
  EXPECT_EQ(store.activeProfileID(), first);
  EXPECT_EQ(store.config()->layout, SpeakerLayout::s71);
  EXPECT_EQ(store.config()->settings.at(Speaker::L).trimDb, -2.5);
  EXPECT_EQ(store.profiles().size(), 1u);
}

TEST_F(SavedCalibrationsTest, DeletingAnInactiveOneLeavesTheConfigurationAlone) {
  const QUuid first = active();
  store.createProfile("Otra", SpeakerLayout::stereo, false, std::nullopt);
  const QUuid other = active();
  // A copy of the current configuration, to show that removing another entry from the list neither
  // reloads nor alters it.
  const SpeakerConfig current = *store.config();
  store.deleteProfile(first);
  EXPECT_EQ(store.activeProfileID(), other);
  EXPECT_EQ(*store.config(), current);
  EXPECT_EQ(store.profiles().size(), 1u);
  // A second store reads the defaults afresh, so the deletion must have been written and not just
  // made in memory.
  EXPECT_EQ(SpeakerStore(defaults).profiles().size(), 1u);
}

// Activation takes the layout and levels from the stored calibration but the interface and the
// system-audio flag from the current configuration. The first is stored with the flag off while
// the current one is on, and on wins. Duplicating an inactive calibration does the opposite and
// keeps the stored flag.
TEST_F(SavedCalibrationsTest, ActivatingLoadsTheCalibrationButKeepsInterfaceAndSystemAudioFlag) {
  const QUuid first = active();
  SpeakerConfig off = *store.config();
  off.processSystemAudio = false;
  store.setConfig(off);  // the first calibration is saved with processing off
  store.createProfile("Otra", SpeakerLayout::stereo, false, std::nullopt);
  SpeakerConfig on = *store.config();
  on.processSystemAudio = true;
  store.setConfig(on);

  store.activate(first);
  EXPECT_EQ(store.activeProfileID(), first);
  EXPECT_EQ(store.config()->layout, SpeakerLayout::s71);
  EXPECT_EQ(store.config()->masterDb, -3);
  EXPECT_TRUE(store.config()->processSystemAudio);
  EXPECT_EQ(store.config()->deviceUID, "A");
}

TEST_F(SavedCalibrationsTest, ActivatingTheActiveDoesNothingNotEvenTheTargetStamp) {
  // Written first, so that a stamp would be visible: the configuration has no target yet and would
  // turn to warm.
  defaults.set(CalibrationSettingsTarget::key, settingsRecord("warm"));
  // Asking for the calibration already active ends before the stamp, while an unknown id gets as
  // far as the stamp and then switches nothing.
  store.activate(active());
  EXPECT_FALSE(store.config()->targetCurve);
  store.activate(QUuid::createUuid());  // unknown: only the stamp
  EXPECT_EQ(store.config()->targetCurve, TargetCurve::warm);
}

// The calibration being left records the target last chosen in the calibration settings.
TEST_F(SavedCalibrationsTest, LeavingACalibrationStampsTheLastCalibrationTarget) {
  const QUuid first = active();
  defaults.set(CalibrationSettingsTarget::key, settingsRecord("studio"));
  // Leaves the first calibration, which is stamped with studio. The new one is copied from the
  // configuration as it was before that, so it starts without a target and can still be stamped
  // later.
  store.createProfile("Otra", SpeakerLayout::s71, true, std::nullopt);
  EXPECT_EQ(store.profiles()[0].config.targetCurve, TargetCurve::studio);
  EXPECT_FALSE(store.config()->targetCurve);  // taken from the configuration before the stamp

  // A different target from the first stamp, so the two calibrations show which record each was
  // stamped from: "Otra" gets warm, while the first keeps studio.
  defaults.set(CalibrationSettingsTarget::key, settingsRecord("warm"));
  store.activate(first);  // leaves "Otra", which has no target yet
  EXPECT_EQ(store.profiles()[1].config.targetCurve, TargetCurve::warm);
  EXPECT_EQ(store.config()->targetCurve, TargetCurve::studio);  // a set target is never replaced
}

// The target counts only if the rest of the record decodes too. A missing required field, a
// fractional count or an optional field of the wrong type gives no target, even where the target
// itself is a known curve. Unknown keys are ignored.
TEST(LastCalibrationTarget, ReadsTheTargetOnlyOfAWholeSettingsRecord) {
  struct Case {
    const char* what;
    QByteArray stored;
    std::optional<TargetCurve> expected;
  } cases[] = {
      {"whole record", settingsRecord("atmosMusic"), TargetCurve::atmosMusic},
      {"optional fields and an unknown key",
       R"({"micUID":"mic","micChannel":2,"micCalPath":"/x.txt","target":"studio","maxFrequency":8000,)"
       R"("positions":5,"levelDb":-18,"maxBands":6,"countdownSec":0,"lfeOffsetDb":-3,"noKnob":["L","X"],"extra":1})",
       TargetCurve::studio},
      {"unknown curve", settingsRecord("loud"), std::nullopt},
      {"levelDb missing", R"({"micChannel":1,"target":"warm","maxFrequency":1,"positions":3,"maxBands":8})",
       std::nullopt},
      {"positions fractional",
       R"({"micChannel":1,"target":"warm","maxFrequency":1,"positions":3.5,"levelDb":-20,"maxBands":8})",
       std::nullopt},
      {"micUID a number",
       R"({"micUID":3,"micChannel":1,"target":"warm","maxFrequency":1,"positions":3,"levelDb":-20,"maxBands":8})",
       std::nullopt},
      {"noKnob holding a number",
       R"({"noKnob":[1],"micChannel":1,"target":"warm","maxFrequency":1,"positions":3,"levelDb":-20,"maxBands":8})",
       std::nullopt},
      {"not JSON", "target=warm", std::nullopt},
      {"an array", "[]", std::nullopt},
  };
  for (const auto& c : cases) {
    // New defaults for each row, so that no row can read the record of another.
    UserDefaults d;
    d.set(CalibrationSettingsTarget::key, c.stored);
    EXPECT_EQ(SpeakerStore::lastCalibrationTarget(d), c.expected) << c.what;
  }
  UserDefaults none;
  EXPECT_FALSE(SpeakerStore::lastCalibrationTarget(none));
  // The record is expected as bytes. The same key holding a string gives no target, even though
  // the text is a curve's name.
  none.set(CalibrationSettingsTarget::key, QStringLiteral("warm"));  // not data
  EXPECT_FALSE(SpeakerStore::lastCalibrationTarget(none));
}

TEST_F(SavedCalibrationsTest, ExportFileHasSortedKeysAndIsoDates) {
  store.rename(active(), "Cine");
  // Moves the master level from -3 to -6 after the first save, so that the decoded file shows
  // which configuration was exported.
  SpeakerConfig changed = *store.config();
  changed.masterDb = -6;
  store.setConfig(changed);
  const auto bytes = store.exportData(active());
  ASSERT_TRUE(bytes);
  const QString text = QString::fromUtf8(*bytes);
  // A missing key gives -1. Requiring the first position to be at least 0 and the others to rise
  // from it rules out both a missing key and a wrong order.
  const auto config = text.indexOf("\"config\" : ");
  // The line break and two blanks tie the match to the outermost object. Bands and plug-in slots
  // inside the configuration have an "id" as well, and those are indented further.
  const auto id = text.indexOf("\n  \"id\" : ");
  const auto modified = text.indexOf("\n  \"modified\" : ");
  const auto name = text.indexOf("\n  \"name\" : \"Cine\"");
  EXPECT_TRUE(config >= 0 && config < id && id < modified && modified < name) << text.toStdString();
  // Whole seconds in UTC, such as 2025-01-31T09:15:00Z. The decoder below has to be told this date
  // style.
  EXPECT_TRUE(QRegularExpression(R"re("modified" : "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")re").match(text).hasMatch());
  EXPECT_TRUE(text.contains(R"("settings" : [)"));
  const auto decoded = CalibrationProfile::fromJson(json::parse(*bytes), json::DateStyle::iso8601);
  EXPECT_EQ(decoded.config.masterDb, -6);  // the active one carries the current configuration
  EXPECT_EQ(decoded.id, active());
  EXPECT_FALSE(store.exportData(QUuid::createUuid()));
}

TEST_F(SavedCalibrationsTest, ExportThenImportGivesAnEqualCalibrationUnderANewIdAndName) {
  // A copy from before the imports, which make another calibration active.
  const CalibrationProfile original = *store.activeProfile();
  const auto bytes = store.exportData(original.id);
  ASSERT_TRUE(bytes);
  // The same file twice: the number is raised on the file's own name, so the second import ends in
  // " 3" and not in " 2 2".
  store.importProfile(*bytes);
  store.importProfile(*bytes);
  ASSERT_EQ(store.profiles().size(), 3u);
  const auto& once = store.profiles()[1];
  const auto& twice = store.profiles()[2];
  EXPECT_EQ(once.name, original.name + " 2");
  EXPECT_EQ(twice.name, original.name + " 3");
  EXPECT_EQ(store.activeProfileID(), twice.id);
  std::set<QUuid> ids{original.id, once.id, twice.id};
  EXPECT_EQ(ids.size(), 3u);
  // Equal apart from the plug-in slot ids, which every copy gets anew.
  SpeakerConfig imported = once.config;
  SpeakerConfig expected = original.config;
  // Evens out the one permitted difference, so that the comparison covers the rest of the
  // configuration.
  imported.settings.at(Speaker::C).plugins[0].id = expected.settings.at(Speaker::C).plugins[0].id;
  EXPECT_EQ(imported, expected);
  EXPECT_EQ(*store.config(), twice.config);
}

TEST_F(SavedCalibrationsTest, ImportTakesTheCurrentInterfaceAndFlagAndTheTimeOfImport) {
  // The foreign calibration differs from the store in interface, flag, layout and date, so each
  // expectation shows which side a value came from. Its date lies one day after the reference
  // date, far before the time of the import.
  CalibrationProfile foreign{QUuid::createUuid(), "De fuera", calibrated("OTRO-EQUIPO"),
                             platform::Date{86400}};
  foreign.config.processSystemAudio = false;
  foreign.config.layout = SpeakerLayout::s51;
  const auto bytes = json::encodeRecord(foreign, json::EncodeOptions::exportFile());
  // Taken just before the import. The comparison allows equality, because both times may fall on
  // the same instant.
  const platform::Date before = platform::Date::now();
  store.importProfile(*bytes);
  const CalibrationProfile imported = *store.activeProfile();
  EXPECT_NE(imported.id, foreign.id);
  EXPECT_EQ(imported.name, "De fuera");
  EXPECT_EQ(imported.config.deviceUID, "A");
  EXPECT_TRUE(imported.config.processSystemAudio);
  EXPECT_EQ(imported.config.layout, SpeakerLayout::s51);
  EXPECT_GE(imported.modified.secondsSinceReference, before.secondsSinceReference);
  EXPECT_EQ(*store.config(), imported.config);
}

// Gives four slots one shared id: one in C, one in L and two in R. Replacing each old id by one
// new id throughout the file would leave them equal, so every slot needs an id of its own.
TEST_F(SavedCalibrationsTest, ImportKeepsTwoSlotsOfOneFileApart) {
  CalibrationProfile p{QUuid::createUuid(), "Dos", calibrated("A"), platform::Date{0}};
  const PluginSlot slot = p.config.settings.at(Speaker::C).plugins[0];
  p.config.settings[Speaker::L].plugins = {slot};
  p.config.settings[Speaker::R].plugins = {slot, slot};
  store.importProfile(*json::encodeRecord(p, json::EncodeOptions::exportFile()));
  // A list and not a set, so that the number of slots and the number of distinct ids can be
  // checked separately; pluginIds() would hide repeats.
  std::vector<QUuid> ids;
  for (const auto& [speaker, s] : store.config()->settings)
    for (const auto& sl : s.plugins) ids.push_back(sl.id);
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(std::set<QUuid>(ids.begin(), ids.end()).size(), 4u);
}

// Calibrations belong to an interface, and without setConfig() there is none. A valid file is then
// ignored without an error, and not even an empty list is written to the defaults.
TEST(SavedCalibrationsWithoutInterface, ImportReturnsWithoutErrorAndAddsNothing) {
  UserDefaults defaults;
  SpeakerStore store(defaults);
  CalibrationProfile p{QUuid::createUuid(), "X", test::layoutOnOutputs("B", SpeakerLayout::s71), platform::Date{0}};
  EXPECT_NO_THROW(store.importProfile(*json::encodeRecord(p, json::EncodeOptions::exportFile())));
  EXPECT_TRUE(store.profiles().empty());
  EXPECT_FALSE(store.config());
  EXPECT_FALSE(defaults.contains(SpeakerStore::profilesKey));
  // The other operations do nothing either.
  store.createProfile("Y", SpeakerLayout::s51, true, TargetCurve::flat);
  store.duplicate(p.id);
  store.rename(p.id, "Z");
  store.deleteProfile(p.id);
  store.activate(p.id);
  EXPECT_TRUE(store.profiles().empty());
  EXPECT_FALSE(store.config());
}

TEST_F(SavedCalibrationsTest, BrokenOrHostileFilesFailAsAWholeAndChangeNothing) {
  // A file that would import. The variants below alter one thing in it, so a refusal can be put
  // down to that change.
  const QByteArray good = *store.exportData(active());
  const QJsonObject goodObject = QJsonDocument::fromJson(good).object();
  const auto variant = [&](auto edit) {
    // Edits a copy, so changes do not add up from one variant to the next.
    QJsonObject o = goodObject;
    edit(o);
    return QJsonDocument(o).toJson();
  };
  const auto inConfig = [&](const QString& key, const QJsonValue& value) {
    return variant([&](QJsonObject& o) {
      // toObject() returns a copy, so the edited configuration has to be put back into the file's
      // object.
      QJsonObject c = o["config"].toObject();
      c[key] = value;
      o["config"] = c;
    });
  };
  // Well-formed, and rejected for its size alone.
  const QByteArray huge =
      variant([](QJsonObject& o) { o["padding"] = QString(SpeakerStore::maxImportBytes, u'x'); });
  struct Case {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"empty", ""},
      {"truncated", good.left(good.size() / 2)},
      {"not JSON", "Tessaro Ambio"},
      {"an array", "[]"},
      {"name a number", variant([](QJsonObject& o) { o["name"] = 5; })},
      {"name missing", variant([](QJsonObject& o) { o.remove("name"); })},
      {"id malformed", variant([](QJsonObject& o) { o["id"] = "{not-a-uuid}"; })},
      {"date as seconds", variant([](QJsonObject& o) { o["modified"] = 1000.0; })},
      {"date without zone", variant([](QJsonObject& o) { o["modified"] = "2025-01-31T09:15:00"; })},
      {"config a string", variant([](QJsonObject& o) { o["config"] = "x"; })},
      {"unknown layout", inConfig("layout", "9.1")},
      {"unknown target curve", inConfig("targetCurve", "loud")},
      {"unknown speaker", inConfig("settings", QJsonArray{"Top", QJsonObject{{"channel", 1}}})},
      {"odd settings", inConfig("settings", QJsonArray{"L"})},
      {"channel fractional", inConfig("settings", QJsonArray{"L", QJsonObject{{"channel", 1.5}}})},
      {"band without q", inConfig("settings", QJsonArray{"L", QJsonObject{{"channel", 1},
                                                                          {"eq", QJsonArray{QJsonObject{
                                                                                     {"id", json::uuidString(QUuid::createUuid())},
                                                                                     {"type", "peak"},
                                                                                     {"freq", 100},
                                                                                     {"gainDb", 1},
                                                                                     {"enabled", true}}}}}})},
      {"larger than the cap", huge},
  };
  // Copies of the list, the current configuration and the stored bytes. Comparing the bytes also
  // catches an import that fails but has already saved something.
  const auto profilesBefore = store.profiles();
  const auto configBefore = store.config();
  const auto storedBefore = defaults.dataValue(SpeakerStore::profilesKey);
  for (const auto& c : cases) {
    EXPECT_THROW(store.importProfile(c.bytes), json::DecodeError) << c.what;
    // Checked after each row rather than once at the end, so that a change is reported under the
    // file that caused it.
    EXPECT_EQ(store.profiles(), profilesBefore) << c.what;
    EXPECT_EQ(store.config(), configBefore) << c.what;
    EXPECT_EQ(defaults.dataValue(SpeakerStore::profilesKey), storedBefore) << c.what;
  }
}

// The name inside a file is text only: it never becomes a path.
TEST_F(SavedCalibrationsTest, ANameWithAPathImportsAsTextAndExportsUnderAPlainFileName) {
  CalibrationProfile p{QUuid::createUuid(), "../../.config/autostart/x", test::layoutOnOutputs("A", SpeakerLayout::s71),
                       platform::Date{0}};
  // The import keeps the name exactly as it is in the file, slashes included; characters are
  // replaced only when a file name is made from it.
  store.importProfile(*json::encodeRecord(p, json::EncodeOptions::exportFile()));
  EXPECT_EQ(store.activeProfile()->name, p.name);
  // Slashes, backslashes and line breaks each become a hyphen, while dots and blanks stay. The
  // four slashes of the path turn into four hyphens, which leaves a single file name with no
  // folders in it.
  struct Case {
    QString name;
    QString file;
  } cases[] = {
      {"Cine", "Tessaro Ambio - Cine.json"},
      {"Sala 5.1", "Tessaro Ambio - Sala 5.1.json"},
      {p.name, "Tessaro Ambio - ..-..-.config-autostart-x.json"},
      {"a\\b\nc", "Tessaro Ambio - a-b-c.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(SpeakerStore::exportFileName(c.name), c.file);
}
