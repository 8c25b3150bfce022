// The timing reference in the simulated 5.1 room, with the microphone on its own device: every
// speaker's arrival at point 1 is read against the centre's (the reference) in the same
// recording. Whatever happens to the centre, the others' delays are those of the room (the same
// as with the centre healthy) or absent, and applying keeps a delay that was not measured; one
// is never read from noise. The microphone test plays the same speaker.
#include "RoomRunFixture.h"
#include "calibration/settings/CalibrationText.h"

namespace ambio::test {
namespace {

// What happens to the centre, and what the run must make of it.
struct Centre {
  const char* name;
  std::function<void(hw::Rig&)> room;  // the room as the run finds it
  bool offAfterLevels = false;         // switched off once the level pass has heard it
  bool othersTimed = true;             // the other speakers get their delays
  bool centreOk = true;                // the centre itself is calibrated
};

void healthy(hw::Rig&) {}
void dead(hw::Rig& rig) {
  hw::Rig::Fault f;
  f.kind = hw::Rig::FaultKind::deadChannel;
  f.channels = {static_cast<int>(Speaker::C) + 1};
  rig.faults.push_back(f);
}
void quieter60(hw::Rig& rig) { roomSpeaker(rig, Speaker::C).gainDb -= 60; }
void reversed(hw::Rig& rig) { roomSpeaker(rig, Speaker::C).invert = true; }

class TimingReference : public RoomRun, public ::testing::WithParamInterface<Centre> {};

TEST_P(TimingReference, TheOthersDelaysAreTheRoomsOrAbsent) {
  const Centre& centre = GetParam();
  auto rig = roomRig();
  centre.room(rig);
  installRoom(std::move(rig), "mic-usb", 1);
  // What the user set before: a delay not measured must stay.
  auto config = *store->config();
  for (auto& [speaker, setting] : config.settings) setting.delayMs = 4.2;
  store->setConfig(config);
  bool switchedOff = false;
  onStep = [&] {
    if (centre.offAfterLevels && !switchedOff && calibrator->stage() == RoomCalibrator::Stage::frequency) {
      world->setSpeakerVolume(static_cast<int>(Speaker::C) + 1, -120);
      switchedOff = true;
    }
  };
  ASSERT_TRUE(runCalibration());
  ASSERT_EQ(calibrator->phase(), Phase::results()) << calibrator->error().value_or(QString()).toStdString();
  EXPECT_EQ(switchedOff, centre.offAfterLevels);

  EXPECT_EQ(result(Speaker::C).ok, centre.centreOk);
  for (const auto& t : kMains) {
    if (t.speaker == Speaker::C) continue;
    SCOPED_TRACE(t.speaker.rawValue().toStdString());
    const auto& r = result(t.speaker);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.delayMs.has_value(), centre.othersTimed);
    EXPECT_EQ(r.distanceM.has_value(), centre.othersTimed);
    if (r.delayMs) {
      EXPECT_NEAR(*r.delayMs, (kLatestM - t.distanceM) / kMetresPerMs, 0.1);
      EXPECT_NEAR(*r.distanceM, t.distanceM, 0.02);
    } else {
      EXPECT_EQ(std::ranges::count(r.warnings, arrivalNotMeasured()), 1);
    }
  }
  const auto& sub = result(Speaker::LFE);
  EXPECT_EQ(sub.delayMs.has_value(), centre.othersTimed);
  if (sub.delayMs) {
    EXPECT_LE(*sub.delayMs, 5) << "about as late as the latest main speaker";
  }

  calibrator->apply();
  for (const auto& r : calibrator->results()) {
    SCOPED_TRACE(r.speaker.rawValue().toStdString());
    const double stored = store->config()->settings.at(r.speaker).delayMs;
    EXPECT_EQ(stored, r.ok && r.delayMs ? *r.delayMs : 4.2) << "written when measured, else kept";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Centres, TimingReference,
    ::testing::Values(Centre{"Healthy", healthy}, Centre{"Dead", dead, false, true, false},
                      Centre{"SixtyDecibelsTooQuiet", quieter60, false, true, true},
                      Centre{"ReversedInPolarity", reversed},
                      Centre{"SwitchedOffAfterTheLevelPass", healthy, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The microphone test plays the same reference speaker. Silent or far too quiet, it gives the
// weak-signal verdict, never a good one read from the room's noise.
TEST_F(RoomRun, AMicrophoneTestOnASilentReferenceSpeakerFails) {
  struct Case {
    const char* name;
    void (*room)(hw::Rig&);
  };
  for (const auto& [name, room] : {Case{"dead", dead}, Case{"60 dB too quiet", quieter60}}) {
    SCOPED_TRACE(name);
    auto rig = roomRig();
    room(rig);
    installRoom(std::move(rig), "mic-usb", 1);
    calibrator->runProbe();
    ASSERT_TRUE(pumpUntil([&] { return calibrator->current().has_value(); }, 30));
    EXPECT_EQ(calibrator->current(), std::optional<Speaker>(Speaker::C));
    ASSERT_TRUE(pumpUntil([&] { return !calibrator->busy(); }, 30));
    ASSERT_TRUE(calibrator->probe()) << calibrator->error().value_or(QString()).toStdString();
    EXPECT_FALSE(calibrator->probe()->ok);
    EXPECT_EQ(calibrator->probe()->message,
              QString::fromUtf8("Señal débil. Sube la ganancia del micrófono o el nivel del barrido."));
  }
}

// Without a main speaker heard in the level pass nothing can time the others: the run says so
// instead of measuring.
TEST_F(RoomRun, WithNoMainSpeakerHeardTheRunSaysSoInsteadOfMeasuring) {
  auto rig = roomRig();
  for (const Speaker s : {Speaker(Speaker::L), Speaker(Speaker::C)}) {
    hw::Rig::Fault f;
    f.kind = hw::Rig::FaultKind::deadChannel;
    f.channels = {static_cast<int>(s) + 1};
    rig.faults.push_back(f);
  }
  installRoom(std::move(rig), "mic-usb", 1);
  auto config = *store->config();
  for (auto& [speaker, setting] : config.settings)
    if (speaker != Speaker::L && speaker != Speaker::C && speaker != Speaker::LFE) setting.channel = 0;
  store->setConfig(config);
  bool frequencyPass = false;
  onStep = [&] { frequencyPass |= calibrator->stage() == RoomCalibrator::Stage::frequency; };
  ASSERT_TRUE(runCalibration());
  EXPECT_EQ(calibrator->phase(), Phase::setup());
  EXPECT_EQ(calibrator->error(), std::optional<QString>(noTimingReference()));
  EXPECT_FALSE(frequencyPass);
  EXPECT_TRUE(calibrator->captures().empty());
  EXPECT_TRUE(calibrator->results().empty());
  EXPECT_FALSE(engine->isMeasuring());
}

}  // namespace
}  // namespace ambio::test
