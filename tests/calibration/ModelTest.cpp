/*
 * Exercises the calibrator's model, mostly outside a run: its settings, the speakers it would
 * measure, microphone calibration files and backups. A test changes something through the
 * calibrator or the store, then reads it back from another side: the store's configuration, the
 * settings loaded afresh from `defaults`, or the file on disk. Where adoption at creation matters,
 * `makeCalibrator()` builds a new calibrator over the same store and defaults, so only what was
 * persisted can carry over.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "CalibratorFixture.h"
#include "calibration/settings/CalibrationBackups.h"

namespace ambio::test {
namespace {

namespace fs = std::filesystem;

// The file is closed when `file` leaves scope, so the text is on disk once this returns. A failed
// open ends only this helper, as ASSERT does in a void function; the calling test goes on with the
// failure recorded.
void writeText(const fs::path& path, const QByteArray& text) {
  QFile file(QString::fromStdString(path.string()));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// Twelve rows an octave apart, 20, 40, 80 and so on up to 40960 Hz, all at the same `db`. The
// quoted header is not a data row, so a correct read gives exactly 12 points.
QByteArray calibrationText(double db) {
  QByteArray text = "\"Sens Factor =-1.5dB\"\n";
  for (int i = 0; i < 12; ++i) text += QByteArray::number(20 * (1 << i)) + "\t" + QByteArray::number(db) + "\n";
  return text;
}

TEST_F(CalibratorTest, ANewTargetCurveIsWrittenIntoTheConfiguration) {
  EXPECT_FALSE(store->config()->targetCurve);
  calibrator->editSettings([](RoomCalibrator::Settings& s) { s.levelDb = -30; });
  EXPECT_FALSE(store->config()->targetCurve) << "another field leaves the configuration alone";
  calibrator->editSettings([](RoomCalibrator::Settings& s) { s.target = TargetCurve::warm; });
  EXPECT_EQ(store->config()->targetCurve, TargetCurve::warm);
  // Loading from `defaults` shows that each edit was persisted, and that saving the target did not
  // lose the level of the earlier edit.
  EXPECT_EQ(RoomCalibrator::Settings::load(defaults).target, TargetCurve::warm);
  EXPECT_EQ(RoomCalibrator::Settings::load(defaults).levelDb, -30);
}

TEST_F(CalibratorTest, TheConfigurationsCurveIsAdoptedAtCreation) {
  SpeakerConfig c = fiveOne();
  c.targetCurve = TargetCurve::studio;
  store->setConfig(c);
  // The fixture's calibrator existed before this configuration was set, so a new one is needed to
  // test adoption at construction. The adopted curve must also reach the persisted settings, not
  // just memory.
  makeCalibrator();
  EXPECT_EQ(calibrator->settings().target, TargetCurve::studio);
  EXPECT_EQ(RoomCalibrator::Settings::load(defaults).target, TargetCurve::studio);
}

TEST_F(CalibratorTest, CountdownAndSubwooferSwitchesStoreTheirValues) {
  // An unset countdown reads as 5 seconds, while 0 is a value of its own and must not fall back to
  // that default.
  calibrator->editSettings([](RoomCalibrator::Settings& s) { s.countdownSec.reset(); });
  EXPECT_EQ(calibrator->countdownSeconds(), 5);
  calibrator->setCountdownSeconds(0);
  EXPECT_EQ(calibrator->settings().countdownSec, 0);
  EXPECT_TRUE(calibrator->lfePlus10());
  // The switch is a view of the offset: -3 dB reads as off, and switching it on overwrites the -3
  // with 10.
  calibrator->editSettings([](RoomCalibrator::Settings& s) { s.lfeOffsetDb = -3; });
  EXPECT_FALSE(calibrator->lfePlus10());
  calibrator->setLfePlus10(true);
  EXPECT_EQ(calibrator->settings().lfeOffsetDb, 10);
  // Names are stored as text, so one that matches no speaker is dropped on reading instead of
  // failing the whole list.
  calibrator->editSettings([](RoomCalibrator::Settings& s) { s.noKnob = std::vector<QString>{"LFE", "Nope"}; });
  EXPECT_EQ(calibrator->noKnobSpeakers(), std::set<Speaker>{Speaker::LFE});
}

// Channel 0 means unassigned. The reference is the centre while it has a channel, then L, then R,
// which gives 3, 1 and 2 as the channels are taken away one after another.
TEST_F(CalibratorTest, TargetsAndTheTimingReferenceFollowTheLayout) {
  const std::vector<std::pair<Speaker, int>> expected = {
      {Speaker::L, 1}, {Speaker::R, 2}, {Speaker::C, 3}, {Speaker::LFE, 4}};
  EXPECT_EQ(calibrator->targets(), expected);
  EXPECT_EQ(calibrator->referenceChannel(), 3);
  SpeakerConfig c = fiveOne();
  c.settings[Speaker::C].channel = 0;
  store->setConfig(c);
  EXPECT_EQ(calibrator->referenceChannel(), 1);
  c.settings[Speaker::L].channel = 0;
  store->setConfig(c);
  EXPECT_EQ(calibrator->referenceChannel(), 2);
  EXPECT_EQ(calibrator->micPoints().size(), 1u);
}

TEST_F(CalibratorTest, AMicrophoneFileIsCopiedIntoTheApplicationFolder) {
  QTemporaryDir dir;
  const fs::path chosen = fs::path(dir.path().toStdString()) / "umik-1.txt";
  writeText(chosen, calibrationText(1.5));
  calibrator->loadMicCalibration(chosen);
  const fs::path copy = RoomCalibrator::micCalFolder() / "umik-1.txt";
  EXPECT_TRUE(fs::exists(copy));
  // The settings point at the copy, not at the chosen file, so the calibration does not depend on
  // the original staying where it was.
  EXPECT_EQ(calibrator->settings().micCalPath, QString::fromStdString(copy.string()));
  ASSERT_TRUE(calibrator->micCal());
  EXPECT_EQ(calibrator->micCal()->points.size(), 12u);

  // A newer file of the same name replaces the copy.
  writeText(chosen, calibrationText(-2));
  calibrator->loadMicCalibration(chosen);
  EXPECT_EQ(MicCalibration::load(copy)->points.front().db, -2);

  // A new calibrator reads the stored copy again.
  makeCalibrator();
  ASSERT_TRUE(calibrator->micCal());
  calibrator->clearMicCalibration();
  EXPECT_FALSE(calibrator->micCal());
  EXPECT_FALSE(calibrator->settings().micCalPath);
  // Clearing forgets the path and the curve but does not delete the copy.
  EXPECT_TRUE(fs::exists(copy));
}

// When source and destination are the same file, removing or truncating the destination before
// copying would destroy the only data. The link has a different path but resolves to the same
// file, so comparing path text alone would not catch it.
TEST_F(CalibratorTest, LoadingTheCopyItselfOrALinkToItKeepsTheFile) {
  const fs::path copy = RoomCalibrator::micCalFolder() / "ecm8000.txt";
  // No calibration has been loaded yet in this test, so the folder may not exist.
  fs::create_directories(copy.parent_path());
  writeText(copy, calibrationText(0.5));
  QTemporaryDir dir;
  const fs::path link = fs::path(dir.path().toStdString()) / "ecm8000.txt";
  fs::create_symlink(copy, link);
  for (const fs::path& chosen : {copy, link}) {
    calibrator->loadMicCalibration(chosen);
    ASSERT_TRUE(fs::exists(copy)) << chosen;
    // Existence is not enough: a copy onto itself could leave an empty file, so the 12 points are
    // read back.
    EXPECT_EQ(MicCalibration::load(copy)->points.size(), 12u) << chosen;
    EXPECT_EQ(calibrator->settings().micCalPath, QString::fromStdString(copy.string())) << chosen;
  }
}

// A file without a single usable row must leave no trace in the settings, or the next calibrator
// would try to load it.
TEST_F(CalibratorTest, AnUnreadableMicrophoneFileIsReported) {
  QTemporaryDir dir;
  const fs::path chosen = fs::path(dir.path().toStdString()) / "notes.txt";
  writeText(chosen, "hello\n");
  calibrator->loadMicCalibration(chosen);
  EXPECT_EQ(calibrator->error(),
            QString::fromUtf8("No se pudo leer el archivo de calibración (se esperan líneas «frecuencia dB»)."));
  EXPECT_FALSE(calibrator->micCal());
  EXPECT_FALSE(calibrator->settings().micCalPath);
}

TEST_F(CalibratorTest, ADecimalCommaFileIsReadRightAndAnImplausibleOneIsReported) {
  QTemporaryDir dir;
  const fs::path comma = fs::path(dir.path().toStdString()) / "ecm8000-es.txt";
  QByteArray text = "Frecuencia;dB\r\n";
  // The first row is "20,5;-1,25", to be read as 20.5 Hz and -1.25 dB. Taking the comma as the
  // separator would give 20 and 5 instead.
  for (int i = 0; i < 12; ++i) text += QByteArray::number(20 * (1 << i)) + ",5;-1,25\r\n";
  writeText(comma, text);
  calibrator->loadMicCalibration(comma);
  ASSERT_TRUE(calibrator->micCal());
  EXPECT_EQ(calibrator->micCal()->points.front().f, 20.5);
  EXPECT_EQ(calibrator->micCal()->points.front().db, -1.25);
  EXPECT_FALSE(calibrator->error());

  const fs::path wild = fs::path(dir.path().toStdString()) / "wild.txt";
  // These rows parse well; it is the 55 dB that gets them refused, with the same sentence as an
  // unreadable file.
  writeText(wild, calibrationText(55));
  calibrator->loadMicCalibration(wild);
  EXPECT_EQ(calibrator->error(),
            QString::fromUtf8("No se pudo leer el archivo de calibración (se esperan líneas «frecuencia dB»)."));
  ASSERT_TRUE(calibrator->micCal());  // the curve loaded before stays
  EXPECT_EQ(calibrator->micCal()->name, "ecm8000-es.txt");

  // A good file afterwards answers the complaint: the file's name is not shown beside it.
  calibrator->loadMicCalibration(comma);
  EXPECT_FALSE(calibrator->error());
}

// Loading a good file clears only a complaint about a microphone file. The error of a failed run
// has to survive it, since the new file does not resolve that.
TEST_F(CalibratorTest, AGoodMicrophoneFileLeavesAnErrorOfAnotherKindAlone) {
  QTemporaryDir dir;
  const fs::path good = fs::path(dir.path().toStdString()) / "umik-1.txt";
  writeText(good, calibrationText(1.5));
  // A run ended on an error, then the user picks a microphone file.
  calibrator->editSettings([](RoomCalibrator::Settings& s) { s.micUID = QStringLiteral("no-such-microphone"); });
  calibrator->start();
  ASSERT_TRUE(pumpUntil([&] { return !calibrator->busy(); }));
  // Taken as a copy, so the later comparison is against the error as it stood before the file was
  // loaded.
  const auto runError = calibrator->error();
  ASSERT_EQ(runError, std::optional<QString>(QString::fromUtf8("Elige el micrófono de medición.")));
  calibrator->loadMicCalibration(good);
  EXPECT_TRUE(calibrator->micCal());
  EXPECT_EQ(calibrator->error(), runError);
}

// Records each announced value of `hasBackup`, so the test also checks that changes alone are
// announced: one true, then one false, with no repeat for the restore in between.
TEST_F(CalibratorTest, HasBackupFollowsTheStoreAndRestorePutsBackTheCalibration) {
  std::vector<bool> announced;
  QObject::connect(calibrator->hasBackupPublished().notifier(), &platform::PublishedNotifier::changed,
                   [&] { announced.push_back(calibrator->hasBackup()); });
  EXPECT_FALSE(calibrator->hasBackup());

  SpeakerConfig before = *store->config();
  before.settings[Speaker::L].trimDb = -4;
  const QString key = CalibrationBackups::keyFor("iface", store->activeProfileID());
  // This writes straight to the defaults, which the calibrator does not notice by itself; the
  // `setConfig` below is what makes it look. The key joins the interface and the profile, so both
  // must match those of the store.
  CalibrationBackups::store(defaults, key, before);
  SpeakerConfig changed = *store->config();
  changed.settings[Speaker::L].trimDb = -9;
  changed.settings[Speaker::L].mute = true;
  store->setConfig(changed);  // any change of the store is looked at again
  EXPECT_TRUE(calibrator->hasBackup());
  EXPECT_EQ(announced, std::vector<bool>{true});

  calibrator->restoreBackup();
  EXPECT_EQ(store->config()->settings.at(Speaker::L).trimDb, -4);
  // The mute was set after the backup and stays, while the trim goes from -9 back to -4: a restore
  // touches the calibration's values, not the whole configuration.
  EXPECT_TRUE(store->config()->settings.at(Speaker::L).mute);
  EXPECT_FALSE(calibrator->applied());

  SpeakerConfig elsewhere = fiveOne();
  // Another interface means another key, under which nothing was stored.
  elsewhere.deviceUID = "other";
  store->setConfig(elsewhere);
  EXPECT_FALSE(calibrator->hasBackup());
  EXPECT_EQ(announced, (std::vector<bool>{true, false}));
}

// A default slot is not bypassed, so R counts as using plug-ins. C has a slot too, but its only
// one is bypassed.
TEST_F(CalibratorTest, PluginsInUseAreTheUnbypassedSlots) {
  SpeakerConfig c = fiveOne();
  c.settings[Speaker::R].plugins = {PluginSlot{}};
  PluginSlot bypassed;
  bypassed.bypass = true;
  c.settings[Speaker::C].plugins = {bypassed};
  store->setConfig(c);
  EXPECT_EQ(calibrator->pluginsInUse(), std::vector<Speaker>{Speaker::R});
}

}  // namespace
}  // namespace ambio::test
