// An output whose cycles stopped coming is shown stopped, with its reason and silent meters,
// and shown playing again as soon as they come back: the decisions alone, and the coordinator
// over a virtual interface that stops calling.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "EngineHarness.h"
#include "audio/AudioSystem.h"
#include "audio/engine/OutputLiveness.h"
#include "audio/store/SpeakerStore.h"
#include "support/EventLoop.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using namespace ambio::test;
using Verdict = OutputLiveness::Verdict;
using platform::Clock;

// One OutputLiveness gets a case's looks in order, so each verdict rests on how long the count has
// stood still since the looks before it. The first look has nothing to compare with and is
// expected as playing in every case, even inside a plug-in's call.
TEST(OutputLiveness, AStillCountWhileRunningIsAStoppedOutputAndSaysWhy) {
  struct Look {
    // Typed as host time but holding milliseconds until the loop below converts it for observe().
    Clock::HostNs at;  // ms
    bool running;
    std::uint64_t cycles;
    bool insidePlugin;
    bool heldForGood;
    Verdict expected;
  };
  struct Case {
    const char* name;
    std::vector<Look> looks;
  };
  // The limit is inclusive: a count still for 999 ms is playing, for 1000 ms stopped. The flag for
  // a hold for good decides by itself, with insidePlugin false. A new count restarts the wait, so
  // 2200 is only 900 ms after the change at 1300. A look at an engine that is not running also
  // restarts it: the count 5 seen at 1500 is stopped at 2500, not at once, although it has not
  // moved since 0.
  const std::vector<Case> cases = {
      {"cycles coming", {{0, true, 1, false, false, Verdict::playing}, {2000, true, 200, false, false, Verdict::playing}}},
      {"still for less than a second",
       {{0, true, 5, false, false, Verdict::playing}, {999, true, 5, false, false, Verdict::playing}}},
      {"still for a second: the device stopped calling",
       {{0, true, 5, false, false, Verdict::playing}, {1000, true, 5, false, false, Verdict::deviceSilent}}},
      {"still inside a plug-in's call",
       {{0, true, 5, true, false, Verdict::playing}, {1500, true, 5, true, false, Verdict::pluginHolds}}},
      {"held for good", {{0, true, 5, true, false, Verdict::playing}, {3100, true, 5, false, true, Verdict::pluginHoldsForGood}}},
      {"the cycles come back",
       {{0, true, 5, false, false, Verdict::playing},
        {1200, true, 5, false, false, Verdict::deviceSilent},
        {1300, true, 6, false, false, Verdict::playing},
        {2200, true, 6, false, false, Verdict::playing}}},
      {"a stopped engine says so itself, and starts afresh",
       {{0, true, 5, false, false, Verdict::playing},
        {1000, false, 5, false, false, Verdict::playing},
        {1500, true, 5, false, false, Verdict::playing},
        {2400, true, 5, false, false, Verdict::playing},
        {2500, true, 5, false, false, Verdict::deviceSilent}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A fresh one for each case, because it remembers the last count and when it was seen.
    OutputLiveness liveness;
    for (const Look& look : test.looks) {
      SCOPED_TRACE(look.at);
      EXPECT_EQ(liveness.observe({look.running, look.cycles, look.insidePlugin, look.heldForGood,
                                  Clock::fromMilliseconds(static_cast<double>(look.at))}),
                look.expected);
    }
  }
}

// The engine's own figures still say running, with live peaks, in every case; the verdict alone
// must turn them into a stopped output.
TEST(OutputLiveness, AStoppedOutputShowsNotRunningWithSilentMetersAndItsSentence) {
  OutputEngine::Stats engine;
  engine.running = true;
  engine.outChannels = 2;
  engine.channelPeaksDb = {-12.0, -18.5};
  engine.capture = OutputEngine::CaptureState::active();
  struct Case {
    Verdict verdict;
    std::optional<std::string> plugin;
    std::optional<std::string> sentence;
  };
  // A plug-in name given along with the playing verdict must not produce a sentence. Both plug-in
  // verdicts are tried with and without a name, since the name may not be known.
  const std::vector<Case> cases = {
      {Verdict::playing, "Reverb", std::nullopt},
      {Verdict::deviceSilent, std::nullopt, "La interfaz dejó de pedir audio"},
      {Verdict::pluginHolds, "Reverb", "El plugin «Reverb» no responde y la salida está detenida"},
      {Verdict::pluginHolds, std::nullopt, "Un plugin no responde y la salida está detenida"},
      {Verdict::pluginHoldsForGood, "Reverb",
       "La salida se detuvo en el plugin «Reverb»; reinicia la aplicación para recuperarla"},
      {Verdict::pluginHoldsForGood, std::nullopt, "La salida se detuvo en un plugin; reinicia la aplicación para recuperarla"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.sentence.value_or("playing"));
    const auto shown = shownStats(engine, test.verdict, test.plugin);
    EXPECT_EQ(shown.lastError, test.sentence);
    // The expected sentence doubles as the expected state: having one means stopped.
    EXPECT_EQ(shown.running, !test.sentence);
    // Silence is −200 dB on each of the two channels, not an empty list, so the meters keep their
    // number.
    const std::vector<double> peaks = test.sentence ? std::vector<double>{-200.0, -200.0} : engine.channelPeaksDb;
    EXPECT_EQ(shown.channelPeaksDb, peaks);
    // Only the running state, the error and the peaks are replaced; the capture state and the
    // channel count pass through.
    EXPECT_EQ(shown.capture, engine.capture);
    EXPECT_EQ(shown.outChannels, 2);
  }
}

namespace {

// The coordinator on a hand-run interface of two outputs, stereo on outputs 1 and 2, the test
// noise on the right: a tenth of a second of cycles, then a status tick, as in the application.
class StoppedOutput : public ::testing::Test {
 protected:
  // The configuration is stored before the coordinator is built, and the queued work settles
  // before the noise is asked for. With system audio off, the test noise is what the meters have
  // to show.
  void SetUp() override {
    auto config = layoutOnOutputs("test-out", SpeakerLayout::stereo);
    config.processSystemAudio = false;
    store.setConfig(config);
    audio = std::make_unique<AudioSystem>(store, defaults);
    settle();
    audio->playTest(2);
  }
  // Destroys the coordinator while the world, the defaults and the store are still there.
  void TearDown() override { audio.reset(); }
  void run(double seconds) {
    // Adding 0.5 before the cast rounds to the nearest tick, so a product just under a whole
    // number loses none: 0.7 s gives 7 ticks.
    for (int tick = 0; tick < static_cast<int>(seconds * 10 + 0.5); ++tick) {
      // The cycles run before the tick, so each tick finds a count that has moved unless the
      // device is stalled.
      world->runFor(Clock::fromMilliseconds(100));
      audio->statusTick();
    }
  }

  ManualWorld world{oneInterfaceRig(2)};
  platform::UserDefaults defaults;
  SpeakerStore store{defaults};
  std::unique_ptr<AudioSystem> audio;
};

}  // namespace

TEST_F(StoppedOutput, AnInterfaceThatStopsCallingShowsStoppedAndComesBackByItself) {
  run(0.5);
  ASSERT_TRUE(audio->stats().running);
  ASSERT_GT(audio->peakDb(2), -40.0) << "the test noise shows on its meter";

  world->stallDevice("test-out", true);
  run(0.5);
  EXPECT_TRUE(audio->stats().running) << "half a second is not yet a stopped output";
  // Together with the half second above this makes 1.2 s without a cycle, past the one second
  // limit.
  run(0.7);
  EXPECT_FALSE(audio->stats().running);
  EXPECT_EQ(audio->stats().lastError, "La interfaz dejó de pedir audio");
  for (const double peak : audio->stats().channelPeaksDb) EXPECT_EQ(peak, -200.0);
  const QString status = audio->statusText(0);
  EXPECT_TRUE(status.contains("running: false")) << status.toStdString();
  EXPECT_TRUE(status.contains("channelPeaksDb: [-200.0, -200.0]")) << status.toStdString();
  EXPECT_TRUE(status.contains("lastError: Optional(\"La interfaz dejó de pedir audio\")")) << status.toStdString();

  world->stallDevice("test-out", false);
  // Ten milliseconds are enough for the count to move, so a single tick shows the output playing,
  // but the meter still reads silence until the longer run below.
  world->runFor(Clock::fromMilliseconds(10));
  audio->statusTick();
  EXPECT_TRUE(audio->stats().running);
  EXPECT_FALSE(audio->stats().lastError);
  EXPECT_EQ(audio->peakDb(2), -200.0) << "the peaks from before the stop are not shown again";
  run(0.3);
  EXPECT_GT(audio->peakDb(2), -40.0);
}

TEST_F(StoppedOutput, AStopOrAFailedStartIsNotMistakenForAStill) {
  world->vanishDevice("test-out");
  settle();
  // Longer than the one second limit, so a verdict of a silent device would have replaced the
  // error about the missing interface by now.
  run(1.5);
  EXPECT_EQ(audio->stats().lastError, "No se encuentra la interfaz de audio");
}
