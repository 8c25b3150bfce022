/*
 * Covers the microphone test, which measures the room's noise and then one sweep, and the level
 * meter. Both use the calibrator's single recorder: a test that completes hands it back to the
 * meter, while a cancelled one leaves it closed.
 */
#include "CalibratorFixture.h"

namespace ambio::test {
namespace {

TEST_F(CalibratorTest, TheMicrophoneTestMeasuresTheReferenceSpeakerAndGivesAVerdict) {
  calibrator->editSettings([](RoomCalibrator::Settings& s) { s.levelDb = -12; });
  calibrator->runProbe();
  EXPECT_EQ(calibrator->status(), QString::fromUtf8("Midiendo el ruido de la sala…"));
  // `current()` stays empty during the noise measurement, so its first value marks the start of
  // the sweep.
  ASSERT_TRUE(pumpUntil([&] { return calibrator->current().has_value(); }));
  EXPECT_EQ(calibrator->status(), QString::fromUtf8("Barrido de prueba en ") + Speaker(Speaker::C).name() +
                                      QString::fromUtf8("…"));
  ASSERT_TRUE(pumpUntil([&] { return idle(); }));
  EXPECT_FALSE(calibrator->error()) << calibrator->error().value_or("").toStdString();
  ASSERT_TRUE(calibrator->probe());
  EXPECT_TRUE(calibrator->probe()->ok) << calibrator->probe()->message.toStdString();
  EXPECT_LT(calibrator->probe()->noiseDb, -60);
  EXPECT_EQ(calibrator->status(), QString());
  EXPECT_FALSE(engine->isMeasuring());
  EXPECT_TRUE(calibrator->recorder()) << "the meter starts again after the test";
}

// The subwoofer cannot serve as the reference speaker, so with every other channel at 0 there is
// nothing to sweep.
TEST_F(CalibratorTest, AMicrophoneTestWithOnlyTheSubwooferFails) {
  SpeakerConfig onlySub = fiveOne();
  for (auto& [speaker, setting] : onlySub.settings)
    if (speaker != Speaker::LFE) setting.channel = 0;
  store->setConfig(onlySub);
  calibrator->runProbe();
  ASSERT_TRUE(pumpUntil([&] { return idle(); }));
  EXPECT_EQ(calibrator->error(), QString::fromUtf8("No hay altavoces asignados."));
  EXPECT_FALSE(calibrator->probe());
}

TEST_F(CalibratorTest, ACancelledMicrophoneTestShowsNothing) {
  calibrator->runProbe();
  ASSERT_TRUE(pumpUntil([&] { return calibrator->current().has_value(); }));
  calibrator->cancel();
  // One more simulated second gives a late verdict or error from the cancelled sweep the chance to
  // appear.
  pumpFor(1);
  EXPECT_FALSE(calibrator->error());
  EXPECT_FALSE(calibrator->probe());
  EXPECT_FALSE(calibrator->recorder()) << "a cancelled test does not restart the meter";
  EXPECT_EQ(calibrator->status(), QString());
}

TEST_F(CalibratorTest, TheMeterReadsTheMicrophoneAndStops) {
  calibrator->startMeter();
  ASSERT_TRUE(calibrator->recorder());
  // -120 is the meter's resting value, so anything above it proves that audio arrived. The reading
  // must still lie below -60, as the room is quiet.
  ASSERT_TRUE(pumpUntil([&] { return calibrator->micLevelDb() > -120; }, 1));
  EXPECT_LT(calibrator->micLevelDb(), -60);
  calibrator->stopMeter();
  EXPECT_EQ(calibrator->micLevelDb(), -120);
  EXPECT_FALSE(calibrator->recorder());
}

// Opening the meter must not bring up the permission prompt; only a started run asks. The meter is
// also more lenient about the channel: a run refuses a setting of 0, while the meter opens channel
// 0 rather than a negative one.
TEST_F(CalibratorTest, TheMeterNeverAsksForPermissionAndOpensChannelZeroForAZeroSetting) {
  world->setMicAuthorization(hw::MicAuthorization::notDetermined);
  calibrator->startMeter();
  EXPECT_FALSE(calibrator->recorder());
  world->setMicAuthorization(hw::MicAuthorization::authorized);
  calibrator->editSettings([](RoomCalibrator::Settings& s) { s.micChannel = 0; });
  calibrator->startMeter();
  ASSERT_TRUE(calibrator->recorder());
  EXPECT_EQ(calibrator->recorder()->channel(), 0);
}

}  // namespace
}  // namespace ambio::test
