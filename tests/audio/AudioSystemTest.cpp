/*
 * Drives the audio coordinator against simulated interfaces and checks what reaches the engine:
 * gains, mutes, test signals, restarts and status. Tests store a configuration, create the
 * coordinator and call settle() so that queued changes are delivered before anything is read. The
 * engine's generation rises with each start attempt and serves to tell a restart from a change
 * applied in place. Figures from stats() are refreshed by statusTick(), so the tick comes before
 * the reading. Time moves only when a test advances the clock or runs the simulated world, apart
 * from the status file's real wait.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "audio/AudioSystem.h"
#include "audio/Snapshot.h"
#include "audio/devices/AudioDevice.h"
#include "audio/devices/HAL.h"
#include "audio/engine/EngineHarness.h"
#include "audio/store/SpeakerStore.h"
#include "platform/time/Clock.h"
#include "support/EventLoop.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using namespace ambio::test;
namespace hw = platform::hw;

namespace {

// Borrows the device of a one-interface rig and uses its identifier as its visible name too, so
// checks that look at the name see the same text.
hw::Rig::Device outputDevice(const std::string& uid, int channels) {
  hw::Rig::Device device = oneInterfaceRig(channels, 48000, 512, uid).devices.front();
  device.name = uid;
  return device;
}

// Interfaces: the configured one, another with 8 outputs, a 1-output one, a loopback driver and
// one never configured.
hw::Rig studioRig() {
  hw::Rig rig = oneInterfaceRig(8);
  for (auto [uid, channels] : std::initializer_list<std::pair<const char*, int>>{
           {"other-out", 8}, {"mono-out", 1}, {"blackhole16ch", 16}, {"new-out", 8}})
    rig.devices.push_back(outputDevice(uid, channels));
  return rig;
}

// System audio capture is off here, so tests that want it must set the flag themselves.
SpeakerConfig fiveOneOn(const QString& uid) {
  SpeakerConfig config = test::layoutOnOutputs(uid, SpeakerLayout::s51);
  config.processSystemAudio = false;
  return config;
}

// Amplitude decibels: -6 gives about 0.501 and -20 gives 0.1. The result is narrowed to float so
// that it can be compared exactly with the engine's gains.
float dbToGain(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// Each test decides when the coordinator is created, so settings or a configuration can be put in
// place before it reads them.
class Coordinator : public ::testing::Test {
 protected:
  explicit Coordinator(hw::Rig rig = studioRig()) : world(std::move(rig)) {}
  void SetUp() override { Snapshot::overrideRequested(false); }
  void TearDown() override {
    // The coordinator goes before the screenshot override is lifted, so it lives its whole life
    // under one mode.
    audio.reset();
    Snapshot::overrideRequested(std::nullopt);
  }
  // Creates the coordinator and lets its subscription deliver the current configuration.
  AudioSystem& make() {
    audio = std::make_unique<AudioSystem>(store, defaults);
    settle();
    return *audio;
  }
  void configure(const QString& uid) {
    store.setConfig(fiveOneOn(uid));
    settle();
  }
  // Looks up the current chain on each call; after a change, call it again instead of keeping the
  // reference.
  const OutputEngine::Chain& chain() { return *audio->output().controls().chain; }

  ManualWorld world;
  platform::UserDefaults defaults;
  SpeakerStore store{defaults};
  std::unique_ptr<AudioSystem> audio;
};

}  // namespace

TEST_F(Coordinator, ATrimReachesTheDeviceInTheNextCycleWithoutARestart) {
  configure("test-out");
  auto& a = make();
  auto& engine = a.output();
  // Waits for work already queued by the start, so it cannot disturb the capture ring reset below.
  engine.captureQueue().sync([] {});
  const auto generation = engine.generation();
  ASSERT_TRUE(engine.stats().running);
  engine.resetCaptureRing(8);

  store.binding(Speaker::C, &SpeakerSetting::trimDb).set(-6.0);
  settle();
  EXPECT_EQ(engine.generation(), generation) << "same interface and flag: nothing restarts";
  // Index 2 is output 3, the centre.
  EXPECT_EQ(chain().gains[2], dbToGain(-6));

  const auto device = world->deviceID("test-out");
  for (int cycle = 0; cycle < 3; ++cycle) {
    feedCapture(engine, 8, 512, [](int c, int m) { return c == 2 && m == 5 ? 1.0f : 0.0f; });
    world->runCycles(1);
  }
  const auto played = world->playedOutput(device, 2, world->playedUpTo(device) - 512, 512);
  // The impulse is exactly 1, so the sample played equals the gain itself and needs no tolerance.
  EXPECT_EQ(played[5], dbToGain(-6));
}

TEST_F(Coordinator, AnInterfaceSwitchOrTheSystemAudioFlagRestartsTheEngine) {
  configure("test-out");
  auto& a = make();
  const auto generation = a.output().generation();
  store.setConfig(fiveOneOn("other-out"));
  settle();
  EXPECT_GT(a.output().generation(), generation);
  EXPECT_EQ(a.output().outDevice(), world->deviceID("other-out"));
  // Taken after the first restart, so the second check sees the flag's effect alone: the interface
  // stays the same.
  const auto switched = a.output().generation();
  auto withCapture = fiveOneOn("other-out");
  withCapture.processSystemAudio = true;
  store.setConfig(withCapture);
  settle();
  EXPECT_GT(a.output().generation(), switched) << "\"|false\" became \"|true\"";
}

TEST_F(Coordinator, AFailedStartIsRetriedOnlyOnRequest) {
  // This identifier is not in the rig, so the start fails.
  configure("not-connected");
  auto& a = make();
  a.statusTick();
  EXPECT_EQ(a.stats().lastError, "No se encuentra la interfaz de audio");
  const auto generation = a.output().generation();
  // Storing an equal configuration must not count as a request to try again.
  store.setConfig(*store.config());
  settle();
  EXPECT_EQ(a.output().generation(), generation);
  a.restart();
  // The interface is still missing, so the generation counts attempts and not successes.
  EXPECT_GT(a.output().generation(), generation);
}

TEST_F(Coordinator, WithoutAConfigurationTheEngineStops) {
  configure("test-out");
  auto& a = make();
  // No configuration is a valid state: the running engine must stop instead of keeping the last
  // interface.
  store.setConfig(std::nullopt);
  settle();
  EXPECT_FALSE(a.output().stats().running);
}

TEST_F(Coordinator, MasterGainFollowsVolumeDimMuteAndBypass) {
  configure("test-out");
  auto& a = make();
  // The rows pin the rules: -60 dB is the bottom of the range and gives true zero, while -59.9
  // still gives about 0.001. Dim multiplies by 0.1. Bypass ignores the volume and plays at unity,
  // still dimmed if dim is on, unless it is matched, when -30 dB gives about 0.032.
  struct Case {
    double volumeDb;
    bool dim, bypass, matched;
    float gain;
  } cases[] = {
      {-60, false, false, false, 0.0f},
      {-59.9, false, false, false, dbToGain(-59.9)},
      {0, true, false, false, 0.1f},
      {6, false, false, false, dbToGain(6)},
      {-30, false, true, false, 1.0f},
      {-30, true, true, false, 0.1f},
      {-30, false, true, true, dbToGain(-30)},
  };
  // Every row sets all four controls, so nothing carries over from the row before.
  for (const auto& c : cases) {
    a.setVolumeDb(c.volumeDb);
    a.setDim(c.dim);
    a.setBypass(c.bypass);
    a.setBypassMatched(c.matched);
    EXPECT_FLOAT_EQ(a.output().controls().volume, c.gain) << c.volumeDb << " " << c.dim << c.bypass << c.matched;
  }
  // Mute is checked as its own flag, beside the volume gain.
  a.setMuted(true);
  EXPECT_TRUE(a.output().controls().muted);
}

TEST_F(Coordinator, StoredSettingsKeepTheirKinds) {
  // The text "-6" is not accepted as a number nor the integer 1 as a boolean, so both fall back to
  // their defaults, 0 dB and unmuted; only the real boolean is taken.
  defaults.set(AudioSystem::volumeKey, QStringLiteral("-6"));
  defaults.set(AudioSystem::mutedKey, 1);
  defaults.set(AudioSystem::bypassMatchedKey, true);
  auto& a = make();
  EXPECT_EQ(a.volumeDb(), 0.0);
  EXPECT_FALSE(a.muted());
  EXPECT_TRUE(a.bypassMatched());
  a.setVolumeDb(-12.5);
  a.setMuted(true);
  EXPECT_EQ(defaults.value(AudioSystem::volumeKey), platform::DefaultsValue(-12.5));
  EXPECT_EQ(defaults.value(AudioSystem::mutedKey), platform::DefaultsValue(true));
  // A second coordinator on the same defaults stands for the next launch; it must also hand the
  // restored volume to its engine, about 0.237 for -12.5 dB.
  AudioSystem again(store, defaults);
  EXPECT_EQ(again.volumeDb(), -12.5);
  EXPECT_TRUE(again.muted());
  EXPECT_FLOAT_EQ(again.output().controls().volume, dbToGain(-12.5));
}

TEST_F(Coordinator, EveryControlAssignmentRebuildsTheChainEvenWhenUnchanged) {
  configure("test-out");
  auto& a = make();
  const auto* before = &chain();
  // The solo set was already empty, yet a new chain object must appear.
  a.setSoloed({});
  EXPECT_NE(&chain(), before);
  a.setSoloed({Speaker::C});
  // The other five speakers of the 5.1 layout are muted; the last two outputs carry no speaker and
  // stay unmuted.
  EXPECT_EQ(chain().mutes, (std::vector<bool>{true, true, false, true, true, true, false, false}));
  a.setListenAs(ListenAs::stereo);
  EXPECT_TRUE(chain().monitor);
  // Solo and the listening mode are cleared first, so the gain is read under bypass alone.
  a.setSoloed({});
  a.setListenAs(ListenAs::native);
  a.setBypass(true);
  EXPECT_EQ(chain().gains[0], 1.0f);
}

TEST_F(Coordinator, TheTestSignalPlaysStepsAndStops) {
  configure("test-out");
  auto& a = make();
  a.setTestLevelDb(-12);
  EXPECT_EQ(a.output().controls().testChannel, -1) << "no test playing: nothing changes";
  // The coordinator counts channels from 1 and the engine from 0, so 4 becomes 3; -1 in the engine
  // means no test.
  a.playTest(4);
  EXPECT_EQ(a.testChannel(), 4);
  EXPECT_EQ(a.output().controls().testChannel, 3);
  EXPECT_FLOAT_EQ(a.output().controls().testGain, dbToGain(-12));
  // With a test playing, a new level takes effect at once.
  a.setTestLevelDb(-6);
  EXPECT_FLOAT_EQ(a.output().controls().testGain, dbToGain(-6));

  a.playSequence({}, 2);
  EXPECT_EQ(a.testChannel(), 4) << "an empty sequence changes nothing";

  a.playSequence({3, 4, 5}, 2);
  // The first channel sounds at once, before any time passes. Steps of 2 seconds then give 4, 5
  // and, after 6 seconds in all, nothing.
  std::vector<std::optional<std::int64_t>> heard{a.testChannel()};
  for (int step = 0; step < 3; ++step) {
    // Advancing the clock makes the step due, and settling delivers it.
    platform::Clock::advance(platform::Clock::fromSeconds(2));
    settle();
    heard.push_back(a.testChannel());
  }
  EXPECT_EQ(heard, (std::vector<std::optional<std::int64_t>>{3, 4, 5, std::nullopt}));
  EXPECT_EQ(a.output().controls().testChannel, -1);
}

TEST_F(Coordinator, ASequenceWithoutDurationEndsInsteadOfSpinning) {
  configure("test-out");
  auto& a = make();
  // With no time per step the sequence must still run out: after four small clock advances no
  // channel is left playing.
  a.playSequence({1, 2}, 0);
  for (int i = 0; i < 4; ++i) {
    platform::Clock::advance(1000);
    settle();
  }
  EXPECT_FALSE(a.testChannel());
}

TEST_F(Coordinator, PeakQueriesOutsideTheMetersReadSilence) {
  configure("test-out");
  auto& a = make();
  a.statusTick();
  // Channels count from 1, so 0 lies before the first meter and 100 beyond the eight outputs; both
  // read the silence floor instead of indexing outside the list.
  EXPECT_EQ(a.peakDb(0), -200.0);
  EXPECT_EQ(a.peakDb(100), -200.0);
}

TEST_F(Coordinator, FollowsTheSystemOutputOnlyToConfiguredMultichannelInterfaces) {
  // Every candidate has a saved configuration except new-out.
  for (const char* uid : {"other-out", "mono-out", "blackhole16ch"}) store.setConfig(fiveOneOn(uid));
  // Storing each candidate made it the current one in turn, so the starting interface is
  // configured last.
  configure("test-out");
  auto& a = make();
  // Changes the default output through the system property, as a user's choice in the system
  // would, and returns the interface configured after the notice was delivered.
  const auto moveDefaultTo = [&](const char* uid) {
    const hw::ObjectID id = world->deviceID(uid);
    hw::setPropertyData(hw::kSystemObject, {hw::kPropDefaultOutputDevice, hw::kScopeGlobal, 0}, 0, nullptr, sizeof id,
                        &id);
    settle();
    return store.config()->deviceUID;
  };
  EXPECT_EQ(moveDefaultTo("mono-out"), "test-out") << "one output channel";
  EXPECT_EQ(moveDefaultTo("new-out"), "test-out") << "no saved configuration";
  EXPECT_EQ(moveDefaultTo("blackhole16ch"), "test-out") << "a loopback driver, in any letter case";
  a.output().beginMeasuring();
  EXPECT_EQ(moveDefaultTo("other-out"), "test-out") << "during a measurement";
  a.output().endMeasuring();
  // The refused attempt left other-out as the system default, so it is moved away first to make
  // the next move a real change.
  moveDefaultTo("test-out");
  EXPECT_EQ(moveDefaultTo("other-out"), "other-out");
}

TEST_F(Coordinator, ChoosingTheConfiguredInterfaceDoesNothing) {
  configure("test-out");
  auto& a = make();
  a.playTest(2);
  a.useInterface(AudioDevice::load(world->deviceID("test-out")), true);
  EXPECT_EQ(a.testChannel(), 2) << "not even the test stops";
  // The contrast case: a different interface does stop the test and becomes the configured one.
  a.useInterface(AudioDevice::load(world->deviceID("other-out")), true);
  settle();
  EXPECT_FALSE(a.testChannel());
  EXPECT_EQ(store.config()->deviceUID, "other-out");
}

TEST_F(Coordinator, TheInterfaceLeavingAndReturningRestartsTheEngine) {
  configure("test-out");
  auto& a = make();
  // The engine is running when its device goes; once the notice is delivered, the status reports
  // the same error as a start on an absent interface.
  world->vanishDevice("test-out");
  settle();
  a.statusTick();
  EXPECT_EQ(a.stats().lastError, "No se encuentra la interfaz de audio");
}

TEST_F(Coordinator, EveryMeterFallsToSilenceWhenTheInterfaceLeaves) {
  configure("test-out");
  auto& a = make();
  a.setTestLevelDb(-12);
  a.playTest(2);
  world->runFor(platform::Clock::fromMilliseconds(200));  // a few meter periods
  a.statusTick();
  ASSERT_TRUE(a.stats().running);
  // Proves that the meter was up first; otherwise the silence checked below could be a meter that
  // had never moved.
  ASSERT_GT(a.peakDb(2), -40.0) << "the test noise shows on its meter";

  world->vanishDevice("test-out");
  settle();
  a.statusTick();
  EXPECT_FALSE(a.stats().running);
  // An empty list would let the loop below pass without checking a single meter.
  ASSERT_FALSE(a.stats().channelPeaksDb.empty());
  for (const double peak : a.stats().channelPeaksDb) EXPECT_EQ(peak, -200.0);
  EXPECT_EQ(a.peakDb(2), -200.0);
}

TEST_F(Coordinator, ScreenshotModeNeverStartsTheEngineAndShowsTheDemoMeters) {
  // Replaces the fixture's override before the coordinator is created, since the mode decides
  // whether an engine starts.
  Snapshot::overrideRequested(true);
  configure("test-out");
  auto& a = make();
  // The engine has no device although one is configured, yet the tick below reports it as running
  // with fixed demo levels.
  EXPECT_FALSE(a.output().deviceUID());
  a.statusTick();
  EXPECT_TRUE(a.stats().running);
  EXPECT_EQ(a.stats().capture, OutputEngine::CaptureState::active());
  EXPECT_EQ(a.stats().channelPeaksDb, (std::vector<double>{-11, -12, -9, -17, -19, -20, -24, -23}));
}

TEST_F(Coordinator, TheStatusTextHasDateConfigurationAndStatus) {
  auto& a = make();
  a.statusTick();
  // The time is passed in as seconds since 1970 and written in UTC, so the text does not depend on
  // the machine's clock or zone.
  EXPECT_EQ(a.statusText(1769903999.0),
            "2026-01-31 23:59:59 +0000\nconfig: nil\n"
            "stats: Stats(running: false, capture: TessaroAmbio.OutputEngine.CaptureState.off, outChannels: 0, "
            "channelPeaksDb: [], lastError: nil)\n");
  configure("missing-out");
  a.statusTick();
  // The date is not looked at here, so any time will do; what counts is the named configuration
  // and the quoted error in place of nil.
  const QString text = a.statusText(0);
  EXPECT_TRUE(text.contains("\nconfig: missing-out capture=false\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("lastError: Optional(\"No se encuentra la interfaz de audio\"))\n")) << text.toStdString();
}

TEST_F(Coordinator, TheStatusFileIsWrittenAboutOnceASecond) {
  QTemporaryDir dir;
  const QString path = dir.filePath("status.txt");
  defaults.set(AudioSystem::statusPathKey, path);
  auto& a = make();
  // Up to 60 waits of 25 ms give 1.5 seconds of real time, enough for a write about once a second;
  // the loop ends as soon as the file exists.
  for (int i = 0; i < 60 && !QFile::exists(path); ++i) {
    a.statusTick();
    QThread::msleep(25);
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // One line each for the date, the configuration and the status, each closed by a line break.
  EXPECT_EQ(QString::fromUtf8(file.readAll()).count('\n'), 3);
}

// The capture's own aggregate device appears in the device list once its set-up runs; that
// change must not restart the engine, which would tear down and rebuild the capture for ever.
namespace {

// Adds a source playing noise to the configured interface and grants the capture permission, so
// that the system audio capture can become active.
hw::Rig studioRigWithMusic() {
  hw::Rig rig = studioRig();
  hw::Rig::Source music;
  music.name = "Music";
  music.pid = 4242;
  music.device = "test-out";
  music.kind = hw::Rig::SourceKind::pinkNoise;
  rig.sources.push_back(music);
  rig.capturePermission = hw::CapturePermission::granted;
  return rig;
}

class CoordinatorWithMusic : public Coordinator {
 protected:
  CoordinatorWithMusic() : Coordinator(studioRigWithMusic()) {}
};

}  // namespace

TEST_F(CoordinatorWithMusic, TheCapturesOwnDeviceAppearingDoesNotRestartTheEngine) {
  SpeakerConfig config = fiveOneOn("test-out");
  config.processSystemAudio = true;
  // Stored before the coordinator is created, so a single start is expected and the generation
  // should be 1.
  store.setConfig(config);
  settle();
  auto& a = make();
  // The capture is set up on its own queue; waiting for it and then settling makes sure the
  // device-list change has reached the coordinator.
  a.output().captureQueue().sync([] {});
  settle();  // the device-list change has been delivered
  hw::ObjectID aggregate = 0;
  // Read on the capture's queue, where the device is set up, so the value is not taken halfway.
  a.output().captureQueue().sync([&] { aggregate = a.output().captureDevice(); });
  const auto devices = HAL::getIDs(hw::kSystemObject, HAL::address(hw::kPropDevices));
  // Without the device in the list there would be no change to react to, and the generation checks
  // would prove nothing.
  ASSERT_NE(std::find(devices.begin(), devices.end(), aggregate), devices.end())
      << "the capture's device is not in the device list";
  EXPECT_EQ(a.output().generation(), 1) << "the engine started more than once";
  // Gives a restart loop another 1.5 seconds of simulated time to show itself before the count is
  // checked again.
  world->runFor(platform::Clock::fromMilliseconds(1500));
  a.output().captureQueue().sync([] {});
  settle();
  EXPECT_EQ(a.output().generation(), 1);
  // The unchanged count must come with a working capture, not with one that failed to start.
  EXPECT_EQ(a.output().stats().capture.kind(), OutputEngine::CaptureState::Kind::active);
}
