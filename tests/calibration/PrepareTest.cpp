/*
 * Checks the conditions a run needs before it can measure, and the sentence the user reads when
 * one is not met. Each test sets up the virtual hardware, the settings or the permission, starts a
 * run and steps the simulated clock until the run either gives up or waits at the first microphone
 * point. A refused run must return to setup with the recorder closed. Permission and sample rate
 * are special: the run tries to put them right itself before refusing.
 */
#include "CalibratorFixture.h"

#include <limits>

#include "audio/AudioSystem.h"
#include "calibration/settings/CalibrationText.h"

namespace ambio::test {
namespace {

// Steps at most 1000 times 10 ms, so a run that hangs fails after 10 simulated seconds instead of
// blocking. A run without an error returns an empty string, which then fails the caller's
// comparison with the expected sentence.
QString runAndTakeError(CalibratorTest& t, std::unique_ptr<RoomCalibrator>& calibrator) {
  calibrator->start();
  const bool ended = [&] {
    for (int i = 0; i < 1000 && calibrator->busy(); ++i) step(*t.world, Clock::fromMilliseconds(10));
    return !calibrator->busy();
  }();
  EXPECT_TRUE(ended);
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::setup());
  EXPECT_FALSE(calibrator->recorder());
  return calibrator->error().value_or(QString());
}

TEST_F(CalibratorTest, PrepareFailuresInOrder) {
  struct Case {
    const char* name;
    std::function<void(CalibratorTest&)> arrange;
    const char* sentence;
  };
  // Each case breaks one condition of a working setup. A null sentence stands for `micDenied()`,
  // filled in by the loop below. The channels 0 and 2 lie on either side of what the microphone
  // offers.
  const Case cases[] = {
      {"no configuration", [](CalibratorTest& t) { t.store->setConfig(std::nullopt); },
       "Primero elige la interfaz y el formato de altavoces."},
      {"output stopped", [](CalibratorTest& t) { t.engine->stop(); }, "La salida a la interfaz no está activa."},
      {"no microphone chosen",
       [](CalibratorTest& t) { t.calibrator->editSettings([](RoomCalibrator::Settings& s) { s.micUID.reset(); }); },
       "Elige el micrófono de medición."},
      {"microphone gone",
       [](CalibratorTest& t) { t.calibrator->editSettings([](RoomCalibrator::Settings& s) { s.micUID = "gone"; }); },
       "Elige el micrófono de medición."},
      {"permission denied", [](CalibratorTest& t) { t.world->setMicAuthorization(hw::MicAuthorization::denied); },
       nullptr},
      {"channel 0",
       [](CalibratorTest& t) { t.calibrator->editSettings([](RoomCalibrator::Settings& s) { s.micChannel = 0; }); },
       "Elige la entrada del micrófono."},
      {"channel beyond the device",
       [](CalibratorTest& t) { t.calibrator->editSettings([](RoomCalibrator::Settings& s) { s.micChannel = 2; }); },
       "Elige la entrada del micrófono."},
      {"microphone silent", [](CalibratorTest& t) { t.world->stopMicrophone("mic-usb"); },
       "El micrófono no envía audio. Comprueba la interfaz y el permiso de micrófono."},
  };
  for (const auto& c : cases) {
    // Installing again for every case keeps one case's fault, such as a stopped engine or a denied
    // permission, from deciding the next one.
    install("calibrator-room.json");
    c.arrange(*this);
    const QString expected = c.sentence ? QString::fromUtf8(c.sentence) : RoomCalibrator::micDenied();
    EXPECT_EQ(runAndTakeError(*this, calibrator), expected) << c.name;
    EXPECT_FALSE(engine->isMeasuring()) << c.name;
  }
}

// The window says an output whose cycles stopped is stopped; the calibration, made on the
// coordinator as the sheet makes it, goes by the same status and does not try to measure.
TEST_F(CalibratorTest, AnOutputWhoseCyclesStoppedIsNotMeasured) {
  install("calibrator-room.json", false);
  // The fixture's calibrator is dropped because the one under test has to be built over the
  // `AudioSystem` below.
  calibrator.reset();
  AudioSystem audio(*store, defaults);
  const auto tick = [&] { audio.statusTick(); };
  ASSERT_TRUE(runUntil([&] { return audio.stats().running; }, 2, Clock::fromMilliseconds(100), tick));

  world->stallDevice("iface", true);
  // The status is refreshed by `statusTick`, called at each step. A stalled device makes this
  // status say stopped while the engine's own still says running, and the test needs that
  // disagreement.
  ASSERT_TRUE(runUntil([&] { return !audio.stats().running; }, 3, Clock::fromMilliseconds(100), tick));
  ASSERT_TRUE(audio.output().stats().running) << "the engine itself still counts as started";
  calibrator = std::make_unique<RoomCalibrator>(audio, *store, defaults);
  EXPECT_EQ(runAndTakeError(*this, calibrator), "La salida a la interfaz no está activa.");
  // The calibrator is a fixture member and would outlive the local `audio` it was built on, so it
  // is destroyed first.
  calibrator.reset();
}

// The failure table compares against `micDenied()` itself, so this is the test that pins the
// wording.
TEST_F(CalibratorTest, DeniedPermissionSentence) {
  EXPECT_EQ(RoomCalibrator::micDenied(),
            QString::fromUtf8("macOS no permite usar el micrófono. Ajustes del Sistema → Privacidad y seguridad → "
                              "Micrófono → activa Tessaro Ambio."));
}

TEST_F(CalibratorTest, AnUndecidedPermissionIsAskedAndGranted) {
  world->setMicAuthorization(hw::MicAuthorization::notDetermined);
  calibrator->start();
  // Including `idle()` ends the wait as soon as a run fails, and the next line can then print its
  // error.
  ASSERT_TRUE(pumpUntil([&] { return waitingAt(1) || idle(); }));
  EXPECT_TRUE(waitingAt(1)) << calibrator->error().value_or("").toStdString();
  EXPECT_EQ(hw::micAuthorizationStatus(), hw::MicAuthorization::authorized);
  calibrator->cancel();
}

// The counterpart of `AMicrophoneAtAnotherRateIsSetTo48000`: here the device does not take the new
// rate, so the run names the rate it kept.
TEST_F(CalibratorTest, AMicrophoneThatKeeps44100HzIsRefused) {
  install("calibrator-mic-44100.json");
  EXPECT_EQ(runAndTakeError(*this, calibrator),
            QString::fromUtf8("El micrófono está a 44100 Hz. Configúralo a 48000 Hz en Configuración de Audio MIDI."));
}

// Fractions are cut toward zero, so 44099.9 shows 44099 and -0.5 shows "0" without a sign. A
// missing, infinite or NaN rate also shows 0. Converting 1e30 to an integer type would be
// undefined, hence the exact digits expected of the double.
TEST(MicRateRefusal, ShowsAnyRateReadAsAWholeNumber) {
  const struct {
    std::optional<double> rate;
    const char* shown;
  } cases[] = {
      {44100.0, "44100"},
      {44099.9, "44099"},
      {-0.5, "0"},
      {3e9, "3000000000"},
      {1e30, "1000000000000000019884624838656"},  // no whole-number type holds it
      {-1e20, "-100000000000000000000"},
      {std::numeric_limits<double>::infinity(), "0"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::nullopt, "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(micRateRefusal(c.rate), QString::fromUtf8("El micrófono está a ") + c.shown +
                                          QString::fromUtf8(" Hz. Configúralo a 48000 Hz en Configuración de Audio MIDI."))
        << c.shown;
}

TEST_F(CalibratorTest, AMicrophoneAtAnotherRateIsSetTo48000) {
  double rate = 44100;
  hw::setPropertyData(world->deviceID("mic-usb"), {hw::kPropNominalSampleRate, hw::kScopeGlobal, 0}, 0, nullptr,
                      sizeof rate, &rate);
  calibrator->start();
  ASSERT_TRUE(pumpUntil([&] { return waitingAt(1) || idle(); }));
  EXPECT_TRUE(waitingAt(1)) << calibrator->error().value_or("").toStdString();
  std::uint32_t size = sizeof rate;
  // `rate` still holds 44100 here, so the 48000 expected next can only come from the device.
  hw::getPropertyData(world->deviceID("mic-usb"), {hw::kPropNominalSampleRate, hw::kScopeGlobal, 0}, 0, nullptr, size,
                      &rate);
  EXPECT_EQ(rate, 48000);
  calibrator->cancel();
}

}  // namespace
}  // namespace ambio::test
