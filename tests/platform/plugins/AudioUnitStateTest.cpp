/*
 * Saves the full state of one plug-in instance, often alters it, and restores it into a new
 * instance, which is then judged by its next output sample or by the files it leaves on disk. Most
 * cases use the state plug-in: it starts at level 1.0 and halves each cycle, so a single sample
 * tells a restored instance from one that ignored the state. Its files land in a data folder
 * shared by all its instances, so a case that checks them must allow for files left by an earlier
 * step.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "RenderHelper.h"
#include "TestPlugins.h"
#include "platform/plugins/AudioUnit.h"

using namespace ambio::platform;
using namespace ambio::testing;

namespace {

// The unit comes back without render resources, so a test can restore a state into it before
// allocation.
std::unique_ptr<AudioUnit> fresh(const char* uri) { return AudioUnit::instantiate(codesOf(uri), 48000); }

// The state plug-in plays at its level, which halves after every cycle.
float nextOutput(AudioUnit& unit) {
  // Allocation waits for the first call, which keeps anything set since `fresh` ahead of it; later
  // calls go on with the same running instance.
  if (!unit.renderResourcesAllocated()) unit.allocateRenderResources();
  return renderOnce(unit, {1.0f}).left.at(0);
}

// Where the state plug-in's files go: its own folder inside the application's data folder.
QDir stateFolder() {
  auto codes = codesOf(kStateUri);
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
              QString::asprintf("/Tessaro Ambio/Plugins/%08x-%08x", codes.subType, codes.manufacturer));
}

// A file that cannot be opened reads as empty text, so comparing it with the expected content
// fails cleanly.
QString readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A state of the state plug-in, taken after two cycles (level 0.25).
DefaultsValue stateAfterTwoCycles() {
  // The two cycles play 1.0 and 0.5, which leaves 0.25 as the level to be saved.
  auto unit = fresh(kStateUri);
  nextOutput(*unit);
  nextOutput(*unit);
  return *unit->fullState();
}

std::optional<QString> field(const DefaultsValue& state, const char* key) {
  return state.dictionaryIf()->at(key).toString();
}

std::optional<std::int64_t> code(const DefaultsValue& state, const char* key) {
  return state.dictionaryIf()->at(key).toInteger();
}

DefaultsValue with(const DefaultsValue& state, const char* key, const QString& value) {
  // The entries are a copy, so one saved state can serve as the base of several altered ones.
  auto entries = *state.toDictionary();
  entries.insert_or_assign(key, value);
  return entries;
}

DefaultsValue withLv2Text(const DefaultsValue& state, const QString& from, const QString& to) {
  QString text = *field(state, "lv2-state");
  // Without this check a changed spelling in the saved text would leave the state unaltered, and
  // the caller would be testing the wrong thing.
  EXPECT_TRUE(text.contains(from)) << text.toStdString();
  return with(state, "lv2-state", text.replace(from, to));
}

}  // namespace

TEST(AudioUnitState, HoldsTheCodesTheUriAndTheLv2Text) {
  auto state = stateAfterTwoCycles();
  auto codes = codesOf(kStateUri);
  EXPECT_EQ(code(state, "type"), codes.type);
  EXPECT_EQ(code(state, "subtype"), codes.subType);
  EXPECT_EQ(code(state, "manufacturer"), codes.manufacturer);
  EXPECT_EQ(field(state, "uri"), kStateUri);
  EXPECT_TRUE(field(state, "lv2-state")->contains("0.25"));
}

TEST(AudioUnitState, RestoredBeforeAllocationTheUnitCarriesOn) {
  auto state = stateAfterTwoCycles();
  auto restored = fresh(kStateUri);
  restored->setFullState(state);
  EXPECT_EQ(nextOutput(*restored), 0.25f);
  // A second new unit still starts at 1.0, so the 0.25 above came from the state and not from
  // something the instances share.
  EXPECT_EQ(nextOutput(*fresh(kStateUri)), 1.0f);
}

TEST(AudioUnitState, PortValuesTravelWithTheState) {
  auto gain = fresh(kGainUri);
  // 3.0 differs from the plug-in's initial gain of 0.5, so the restored unit cannot show it by
  // default.
  gain->setParameter("gain", 3.0f);
  auto state = gain->fullState();
  ASSERT_TRUE(state);
  auto restored = fresh(kGainUri);
  restored->setFullState(*state);
  EXPECT_EQ(restored->parameter("gain"), 3.0f);
}

TEST(AudioUnitState, StateOfAnotherPluginOrUnreadableTextIsIgnored) {
  auto state = stateAfterTwoCycles();
  auto gainState = *fresh(kGainUri)->fullState();
  // Only the uri entry changes; the codes and the text remain those of the state plug-in.
  auto claimsOtherUri = with(state, "uri", kGainUri);
  auto garbled = with(state, "lv2-state", "@prefix : <urn:x#> . this is not turtle <<<");
  // The padding alone is as long as the limit, so the text exceeds it whatever its own length.
  // Trailing spaces mean nothing in Turtle, which leaves size as the only reason to refuse it.
  auto oversized = with(state, "lv2-state", *field(state, "lv2-state") + QString(kMaxStateTextBytes, ' '));
  DefaultsValue notADictionary(QStringLiteral("state"));
  struct Case {
    const char* name;
    const DefaultsValue& state;
  } cases[] = {{"another plug-in's state", gainState},
               {"uri says another plug-in", claimsOtherUri},
               {"text does not parse", garbled},
               {"text too large", oversized},
               {"not a dictionary", notADictionary}};
  for (const auto& c : cases) {
    auto unit = fresh(kStateUri);
    unit->setFullState(c.state);
    // Had the state been applied, this would be 0.25.
    EXPECT_EQ(nextOutput(*unit), 1.0f) << c.name;
  }
}

TEST(AudioUnitState, FilesThePluginMakesStayInItsFolder) {
  stateAfterTwoCycles();
  EXPECT_EQ(readAll(stateFolder().filePath("memo.txt")), "memo");
}

TEST(AudioUnitState, PathsInAnImportedStateCannotLeadOutOfTheFolder) {
  QTemporaryDir elsewhere;
  const std::string outside = (elsewhere.path() + "/outside.txt").toStdString();
  // One path is absolute and the other climbs with "..". Dropping the first character removes the
  // leading slash, so the second stays relative.
  const std::vector<std::string> hostile = {outside, "../../../../" + outside.substr(1)};
  for (const auto& path : hostile) {
    auto state = withLv2Text(stateAfterTwoCycles(), "\"memo.txt\"", QString::fromStdString("\"" + path + "\""));
    // Nothing is rendered and the unit is dropped at once, so restoring the state must by itself
    // be enough to write the file.
    fresh(kStateUri)->setFullState(state);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(outside))) << path;
    EXPECT_EQ(readAll(stateFolder().filePath("outside.txt")), "restored") << path;
    // Otherwise the second path could pass on the file the first one left behind.
    QFile::remove(stateFolder().filePath("outside.txt"));
  }
}
