// Values no control can set never reach the chain: an imported calibration holding one is
// refused with the store untouched, and the same values in the stored defaults read held to the
// controls' ranges (and are written back so at the next save). Bands past the tenth, which the
// editor's templates make, import and are stored as they are; a band list longer than any the
// editor makes is refused on its length before a band is read.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

#include "audio/model/SpeakerLimits.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/settings/CalibrationBackups.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using platform::UserDefaults;

namespace {

SpeakerConfig stereo(const QString& uid = QStringLiteral("iface")) {
  SpeakerConfig c = test::layoutOnOutputs(uid, SpeakerLayout::stereo);
  c.settings[Speaker::L].trimDb = -21.5;
  return c;
}

EQBand band(double gainDb, double q = 1) {
  EQBand b;
  b.freq = 1000;
  b.gainDb = gainDb;
  b.q = q;
  return b;
}

std::vector<EQBand> bands(std::size_t n, double gainDb = 3) { return std::vector<EQBand>(n, band(gainDb)); }

// A value the controls can never set, put into a configuration.
struct Absurd {
  const char* name;
  std::function<void(SpeakerConfig&)> apply;
  const char* reason;  // the sentence the import names
};

const Absurd absurdValues[] = {
    {"trim 60", [](SpeakerConfig& c) { c.settings[Speaker::L].trimDb = 60; },
     "El nivel de L (60 dB) está fuera de −40…+12 dB."},
    {"trim 1e308", [](SpeakerConfig& c) { c.settings[Speaker::L].trimDb = 1e308; },
     "El nivel de L (1e+308 dB) está fuera de −40…+12 dB."},
    {"trim −41", [](SpeakerConfig& c) { c.settings[Speaker::R].trimDb = -41; },
     "El nivel de R (−41 dB) está fuera de −40…+12 dB."},
    {"master +60", [](SpeakerConfig& c) { c.masterDb = 60; },
     "El nivel general (60 dB) está fuera de −40…+12 dB."},
    {"delay 80 ms", [](SpeakerConfig& c) { c.settings[Speaker::L].delayMs = 80; },
     "El retardo de L (80 ms) está fuera de 0…50 ms."},
    {"negative delay", [](SpeakerConfig& c) { c.settings[Speaker::L].delayMs = -1; },
     "El retardo de L (−1 ms) está fuera de 0…50 ms."},
    {"band +60 dB", [](SpeakerConfig& c) { c.settings[Speaker::L].eq = {band(3), band(60)}; },
     "La ganancia de la banda 2 de L (60 dB) está fuera de −18…+12 dB."},
    {"band −19 dB", [](SpeakerConfig& c) { c.settings[Speaker::R].eq = {band(-19)}; },
     "La ganancia de la banda 1 de R (−19 dB) está fuera de −18…+12 dB."},
    {"Q 1000", [](SpeakerConfig& c) { c.settings[Speaker::L].eq = {band(3, 1000)}; },
     "La Q de la banda 1 de L (1000) está fuera de 0.1…12."},
    {"Q 0", [](SpeakerConfig& c) { c.settings[Speaker::L].eq = {band(3, 0)}; },
     "La Q de la banda 1 de L (0) está fuera de 0.1…12."},
};

// Every value at the end of its control's range: what a user can set, and must import.
SpeakerConfig atTheEnds() {
  SpeakerConfig c = stereo();
  c.masterDb = 12;
  c.settings[Speaker::L].trimDb = 12;
  c.settings[Speaker::R].trimDb = -40;
  c.settings[Speaker::L].delayMs = 50;
  c.settings[Speaker::L].eq = bands(10, 12);
  c.settings[Speaker::R].eq = {band(-18, 0.1), band(12, 12)};
  c.settings[Speaker::R].eq[0].freq = 5;  // the editor's number field stores any frequency
  c.settings[Speaker::R].eq[1].freq = 96000;
  return c;
}

// The export file of a calibration holding `config`, compact as a hand-made file may be, so that
// 90 000 bands stay under the import's size cap.
QByteArray exportFile(const SpeakerConfig& config) {
  const CalibrationProfile p{QUuid::createUuid(), QStringLiteral("Fuera de rango"), config, platform::Date{100}};
  const QByteArray pretty = *json::encodeRecord(p, json::EncodeOptions::exportFile());
  return QJsonDocument::fromJson(pretty).toJson(QJsonDocument::Compact);
}

// The export file of `config` with the speaker's band list replaced by `entries`, which need not
// be bands. Quicker than encoding a configuration of 90 000 bands, which takes seconds in the
// sanitizer build.
QByteArray withBandEntries(const SpeakerConfig& config, Speaker speaker, const QJsonArray& entries) {
  QJsonObject file = QJsonDocument::fromJson(exportFile(config)).object();
  QJsonObject stored = file[QStringLiteral("config")].toObject();
  QJsonArray pairs = stored[QStringLiteral("settings")].toArray();
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
    if (pairs[i].toString() != speaker.rawValue()) continue;
    QJsonObject setting = pairs[i + 1].toObject();
    setting[QStringLiteral("eq")] = entries;
    pairs[i + 1] = setting;
  }
  stored[QStringLiteral("settings")] = pairs;
  file[QStringLiteral("config")] = stored;
  return QJsonDocument(file).toJson(QJsonDocument::Compact);
}

// `n` copies of one entry: a band's stored object, or an empty object, which is no band.
QJsonArray entries(std::size_t n, const QJsonObject& entry = {}) {
  QJsonArray list;
  for (std::size_t i = 0; i < n; ++i) list.append(entry);
  return list;
}

QJsonObject bandObject(const EQBand& b) { return QJsonDocument::fromJson(*json::encodeRecord(b)).object(); }

// The configuration stored as an earlier run would have left it: current, the interface's
// entry, its one calibration and its calibration backup.
void storeEverywhere(UserDefaults& defaults, const SpeakerConfig& config) {
  const CalibrationProfile profile{QUuid::createUuid(), QStringLiteral("Sala 2.0"), config, platform::Date{100}};
  defaults.set(SpeakerStore::key, *json::encodeRecord(config));
  defaults.set(SpeakerStore::byDeviceKey, *json::encode(json::Object().add(config.deviceUID, config.toJson())));
  defaults.set(SpeakerStore::profilesKey,
               *json::encode(json::Object().add(config.deviceUID, json::Array().append(profile.toJson()))));
  CalibrationBackups::store(defaults, config.deviceUID, config);
}

// The store and the calibration backups read `expected` wherever a configuration was stored:
// current, its interface's entry, its one calibration and its backup.
void expectReadEverywhere(const SpeakerStore& store, const UserDefaults& defaults, const SpeakerConfig& expected) {
  ASSERT_TRUE(store.config());
  EXPECT_EQ(*store.config(), expected);
  EXPECT_EQ(store.byDevice().at(expected.deviceUID), expected);
  ASSERT_EQ(store.profiles().size(), 1u);
  EXPECT_EQ(store.profiles()[0].config, expected);
  EXPECT_EQ(CalibrationBackups::load(defaults).backups.at(expected.deviceUID), expected);
}

struct ImportLimits : ::testing::Test {
  UserDefaults defaults;  // in memory
  SpeakerStore store{defaults};
  void SetUp() override { ASSERT_TRUE(store.setConfig(stereo())); }

  // Imports the bytes and expects the refusal, with the store and the defaults as they were.
  void expectRefused(const QByteArray& bytes, const char* reason) {
    const auto config = store.config();
    const auto profiles = store.allProfiles();
    const auto active = store.activeByDevice();
    const auto stored = defaults.value(SpeakerStore::profilesKey);
    try {
      store.importProfile(bytes);
      ADD_FAILURE() << "imported";
    } catch (const SpeakerStore::ImportRefused& refused) {
      if (reason) EXPECT_EQ(refused.reason.toStdString(), reason);
      else ADD_FAILURE() << "refused for a range: " << refused.reason.toStdString();
    } catch (const json::DecodeError&) {
      EXPECT_FALSE(reason) << "refused, but without naming why";
    }
    EXPECT_EQ(store.config(), config);
    EXPECT_EQ(store.allProfiles(), profiles);
    EXPECT_EQ(store.activeByDevice(), active);
    EXPECT_EQ(defaults.value(SpeakerStore::profilesKey), stored);
  }
};

}  // namespace

TEST_F(ImportLimits, AValueNoControlCanSetIsRefusedByNameAndChangesNothing) {
  for (const Absurd& a : absurdValues) {
    SCOPED_TRACE(a.name);
    SpeakerConfig config = stereo(QStringLiteral("elsewhere"));
    a.apply(config);
    const QByteArray file = exportFile(config);
    ASSERT_LE(file.size(), SpeakerStore::maxImportBytes);
    expectRefused(file, a.reason);
  }
}

TEST_F(ImportLimits, NumbersJsonCannotHoldAreRefusedAsNotACalibration) {
  // A trim of 12345 written out, then replaced in the text.
  SpeakerConfig config = stereo();
  config.settings[Speaker::L].trimDb = 12345;
  const QByteArray text = exportFile(config);
  ASSERT_TRUE(text.contains("12345"));
  for (const char* number : {"NaN", "Infinity", "-Infinity", "1e400"}) {
    SCOPED_TRACE(number);
    expectRefused(QByteArray(text).replace("12345", number), nullptr);
  }
}

TEST_F(ImportLimits, EveryValueAtTheEndOfItsControlImports) {
  const SpeakerConfig ends = atTheEnds();
  ASSERT_NO_THROW(store.importProfile(exportFile(ends)));
  SpeakerConfig expected = ends;
  expected.deviceUID = store.config()->deviceUID;
  EXPECT_EQ(*store.config(), expected);
}

TEST_F(ImportLimits, BandsPastTheTenthImportAsTheyAre) {
  for (const std::size_t n : {std::size_t{11}, SpeakerSetting::maxStoredBands}) {
    SCOPED_TRACE(n);
    SpeakerConfig config = stereo(QStringLiteral("elsewhere"));
    config.settings[Speaker::L].eq = bands(n);
    ASSERT_NO_THROW(store.importProfile(exportFile(config)));
    EXPECT_EQ(store.config()->settings.at(Speaker::L).eq, config.settings.at(Speaker::L).eq);
    EXPECT_EQ(store.profiles().back().config.settings.at(Speaker::L).eq.size(), n);
  }
}

TEST_F(ImportLimits, ABandListTooLongToReadIsRefusedByName) {
  const struct {
    Speaker speaker;
    std::size_t count;
    const char* reason;
  } cases[] = {
      {Speaker::L, SpeakerSetting::maxStoredBands + 1, "L tiene 101 bandas de EQ; el máximo es 100."},
      {Speaker::R, 90000, "R tiene 90000 bandas de EQ; el máximo es 100."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const QByteArray file =
        withBandEntries(stereo(QStringLiteral("elsewhere")), c.speaker, entries(c.count, bandObject(band(3))));
    ASSERT_LE(file.size(), SpeakerStore::maxImportBytes);
    expectRefused(file, c.reason);
  }
}

// A decoder that read the bands before counting them would fail on the first entry that is not
// a band, and a file of 90 000 bands would hold the window while it read them all.
TEST_F(ImportLimits, TheBandListIsCountedBeforeAnyBandIsRead) {
  const QByteArray tooMany = withBandEntries(stereo(), Speaker::L, entries(SpeakerSetting::maxStoredBands + 1));
  expectRefused(tooMany, "L tiene 101 bandas de EQ; el máximo es 100.");
  expectRefused(withBandEntries(stereo(), Speaker::L, entries(SpeakerSetting::maxStoredBands)), nullptr);

  const QJsonObject config = QJsonDocument::fromJson(tooMany).object()[QStringLiteral("config")].toObject();
  try {
    SpeakerConfig::fromJson(config);
    ADD_FAILURE() << "decoded";
  } catch (const SpeakerSetting::TooManyBands& refused) {
    EXPECT_EQ(refused.count, SpeakerSetting::maxStoredBands + 1);
    EXPECT_EQ(refused.speaker, Speaker::L);
  }
}

TEST(StoredBands, BandsPastTheTenthSurviveASaveByteForByte) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("defaults.plist"));
  SpeakerConfig config = stereo();
  config.settings[Speaker::L].eq = bands(11);
  config.settings[Speaker::R].eq = bands(SpeakerSetting::maxStoredBands, -2);
  {
    UserDefaults defaults(path);
    SpeakerStore first(defaults);
    ASSERT_TRUE(first.setConfig(config));
    CalibrationBackups::store(defaults, config.deviceUID, config);
  }
  const auto fileBytes = [&path] {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QByteArray before = fileBytes();
  ASSERT_FALSE(before.isEmpty());

  UserDefaults defaults(path);
  SpeakerStore store(defaults);
  expectReadEverywhere(store, defaults, config);
  ASSERT_TRUE(store.config());
  store.setConfig(*store.config());
  EXPECT_EQ(fileBytes(), before);
}

// A band list longer than any the editor makes reads as damaged data: its record alone is left
// out, and the stored text is kept aside whole before the first save rewrites the key (the
// current configuration's as soon as it is read).
TEST(StoredBands, AListTooLongToReadDropsOnlyItsRecordAndIsKeptAside) {
  UserDefaults defaults;
  SpeakerConfig tooLong = stereo(QStringLiteral("A"));
  tooLong.settings[Speaker::L].eq = bands(SpeakerSetting::maxStoredBands + 1);
  const SpeakerConfig other = stereo(QStringLiteral("B"));
  const CalibrationProfile keep{QUuid::createUuid(), QStringLiteral("Cine"), stereo(QStringLiteral("A")),
                                platform::Date{100}};
  const CalibrationProfile dropped{QUuid::createUuid(), QStringLiteral("Sala 2.0"), tooLong, platform::Date{100}};
  defaults.set(SpeakerStore::key, *json::encodeRecord(tooLong));
  defaults.set(SpeakerStore::byDeviceKey,
               *json::encode(json::Object().add("A", tooLong.toJson()).add("B", other.toJson())));
  defaults.set(SpeakerStore::profilesKey,
               *json::encode(json::Object().add("A", json::Array{dropped.toJson(), keep.toJson()})));
  CalibrationBackups::store(defaults, QStringLiteral("A"), tooLong);
  const auto config = defaults.value(SpeakerStore::key);
  const auto byDevice = defaults.value(SpeakerStore::byDeviceKey);
  const auto profiles = defaults.value(SpeakerStore::profilesKey);

  SpeakerStore store(defaults);
  EXPECT_FALSE(store.config());
  EXPECT_EQ(defaults.value(SpeakerStore::key + SpeakerStore::unreadableSuffix), config);
  EXPECT_FALSE(store.hasSaved(QStringLiteral("A")));
  EXPECT_EQ(store.byDevice().at(QStringLiteral("B")), other);
  EXPECT_EQ(store.allProfiles().at(QStringLiteral("A")), std::vector<CalibrationProfile>{keep});
  const CalibrationBackups::Loaded backups = CalibrationBackups::load(defaults);
  EXPECT_TRUE(backups.droppedSome);
  EXPECT_FALSE(backups.backups.contains(QStringLiteral("A")));

  ASSERT_TRUE(store.setConfig(other));
  EXPECT_EQ(defaults.value(SpeakerStore::byDeviceKey + SpeakerStore::unreadableSuffix), byDevice);
  EXPECT_EQ(defaults.value(SpeakerStore::profilesKey + SpeakerStore::unreadableSuffix), profiles);
  EXPECT_EQ(defaults.value(SpeakerStore::key + SpeakerStore::unreadableSuffix), config);
}

TEST(StoredLimits, TheSameValuesInTheDefaultsReadHeldToTheControls) {
  for (const Absurd& a : absurdValues) {
    SCOPED_TRACE(a.name);
    UserDefaults defaults;
    SpeakerConfig damaged = stereo();
    a.apply(damaged);
    storeEverywhere(defaults, damaged);

    SpeakerConfig held = damaged;
    EXPECT_TRUE(SpeakerLimits::clamp(held));
    EXPECT_FALSE(SpeakerLimits::violation(held)) << SpeakerLimits::violation(held)->toStdString();

    SpeakerStore store(defaults);
    expectReadEverywhere(store, defaults, held);
    EXPECT_EQ(json::decodeRecord<SpeakerConfig>(*defaults.dataValue(SpeakerStore::key)), held)
        << "written back held at the first save";
  }
}

TEST(StoredLimits, HoldingIsToTheNearestEndAndLeavesWhatIsInRange) {
  struct Case {
    const char* name;
    double trimDb, delayMs, gainDb, q;
    double heldTrimDb, heldDelayMs, heldGainDb, heldQ;
  } cases[] = {
      {"in range", -3.5, 12.3, -4, 2, -3.5, 12.3, -4, 2},
      {"above", 1e308, 1e9, 60, 1e6, 12, 50, 12, 12},
      {"below", -1e308, -5, -1e6, 0, -40, 0, -18, 0.1},
      {"not a number", std::nan(""), std::nan(""), std::nan(""), std::nan(""), 0, 0, 0, 0.707},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpeakerConfig config = stereo();
    SpeakerSetting& l = config.settings[Speaker::L];
    l.trimDb = c.trimDb;
    l.delayMs = c.delayMs;
    l.eq = {band(c.gainDb, c.q)};
    l.eq[0].freq = 5;
    SpeakerLimits::clamp(config);
    EXPECT_EQ(l.trimDb, c.heldTrimDb);
    EXPECT_EQ(l.delayMs, c.heldDelayMs);
    EXPECT_EQ(l.eq[0].gainDb, c.heldGainDb);
    EXPECT_EQ(l.eq[0].q, c.heldQ);
    EXPECT_EQ(l.eq[0].freq, 5) << "the frequency has no range";
  }
  const SpeakerConfig original = atTheEnds();
  SpeakerConfig ends = original;
  EXPECT_FALSE(SpeakerLimits::clamp(ends)) << "the ends of every range are kept";
  EXPECT_EQ(ends, original);
}
