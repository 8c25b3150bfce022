// Nothing beyond full scale reaches the device: the loudest chain the controls allow, a
// plug-in adding 120 dB on top, a measurement played too loud. What lies beyond is held to ±1,
// as the converter would clip it, and counted in the engine's stats.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cmath>

#include "audio/AudioSystem.h"
#include "audio/Snapshot.h"
#include "audio/engine/EngineHarness.h"
#include "audio/eq/ParametricEQ.h"
#include "audio/model/SpeakerLimits.h"
#include "audio/plugins/PluginCatalog.h"
#include "audio/render/RenderDSP.h"
#include "audio/store/SpeakerStore.h"
#include "platform/plugins/TestPlugins.h"
#include "support/EventLoop.h"

using namespace ambio;
using namespace ambio::test;
using namespace ambio::testing;

namespace {

constexpr int kFrames = 512;

// A 1 kHz tone at −20 dBFS, continuous across cycles.
float tone(std::int64_t frame) { return 0.1f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * frame / 48000.0)); }

// L as loud as the controls make it: the trim and the configuration level at their tops and
// ten peak bands at their highest gain, all on the tone. R plain.
SpeakerConfig loudest() {
  SpeakerConfig config;
  config.deviceUID = QStringLiteral("test-out");
  config.layout = SpeakerLayout::stereo;
  config.processSystemAudio = false;
  config.masterDb = SpeakerLimits::masterDb.highest;
  SpeakerSetting& l = config.settings[Speaker::L];
  l.channel = 1;
  l.trimDb = SpeakerLimits::trimDb.highest;
  for (std::size_t i = 0; i < ParametricEQ::maxBands; ++i) {
    EQBand band;
    band.freq = 1000;
    band.gainDb = SpeakerLimits::gainDb.highest;
    band.q = 1;
    l.eq.push_back(band);
  }
  config.settings[Speaker::R].channel = 2;
  config.settings[Speaker::R].trimDb = 0;
  return config;
}

class OutputCeiling : public ::testing::Test {
 protected:
  void SetUp() override { Snapshot::overrideRequested(false); }
  void TearDown() override {
    audio.reset();
    Snapshot::overrideRequested(std::nullopt);
  }

  // Plays `cycles` cycles of the tone on both inputs; returns the device's sample time before.
  std::int64_t play(int cycles) {
    const std::int64_t from = world->playedUpTo(device());
    for (int c = 0; c < cycles; ++c) {
      feedCapture(audio->output(), 2, kFrames, [&](int, int m) { return tone(fed + m); });
      fed += kFrames;
      world->runCycles(1);
    }
    return from;
  }
  // What the device played on output `channel` since `from`.
  std::vector<float> played(int channel, std::int64_t from) {
    return world->playedOutput(device(), channel, from, world->playedUpTo(device()) - from);
  }
  hw::ObjectID device() const { return world->deviceID("test-out"); }

  ManualWorld world{oneInterfaceRig(2)};
  platform::UserDefaults defaults;
  SpeakerStore store{defaults};
  std::unique_ptr<AudioSystem> audio;
  std::int64_t fed = 0;
};

float peakOf(const std::vector<float>& v) {
  float peak = 0;
  for (float x : v) peak = std::max(peak, std::abs(x));
  return peak;
}

}  // namespace

TEST_F(OutputCeiling, TheLoudestChainAndAPluginAddingAHundredTwentyDecibelsNeverLeaveFullScale) {
  ASSERT_TRUE(store.setConfig(loudest()));
  audio = std::make_unique<AudioSystem>(store, defaults);
  settle();
  ASSERT_EQ(audio->volumeDb(), 0.0) << "the master fader at its top";
  ASSERT_TRUE(audio->output().stats().running);
  // The engine sets its capture up on its own queue, starting the ring afresh: that comes first.
  audio->output().captureQueue().sync([] {});
  audio->output().resetCaptureRing(2);

  const auto loud = installed(kLoudUri);
  ASSERT_TRUE(loud) << "the test LV2 bundles are not on LV2_PATH";
  const PluginSlot slot = PluginCatalog::itemFor(*loud).slot;
  SpeakerConfig withPlugin = *store.config();
  withPlugin.settings[Speaker::L].plugins.push_back(slot);
  ASSERT_TRUE(store.setConfig(withPlugin));
  const PluginRack& rack = audio->rack();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rack.plugins().count(slot.id) && rack.loadingPlugins()->empty(); }, 10000));
  settle();
  ASSERT_TRUE(audio->rack().pluginErrors()->empty());

  const std::int64_t clippedBefore = audio->output().stats().clippedSamples;
  play(4);  // the equaliser settles
  const std::int64_t from = play(8);
  const std::vector<float> left = played(0, from);
  ASSERT_EQ(left.size(), 8u * kFrames);
  for (std::size_t i = 0; i < left.size(); ++i) {
    ASSERT_TRUE(std::isfinite(left[i])) << i;
    ASSERT_LE(std::abs(left[i]), 1.0f) << i;
  }
  EXPECT_EQ(peakOf(left), 1.0f) << "held at full scale, not silenced";
  const auto atFullScale = std::count_if(left.begin(), left.end(), [](float x) { return std::abs(x) == 1.0f; });
  EXPECT_GT(atFullScale, static_cast<long>(left.size() * 9 / 10)) << "a tone this loud is clipped nearly flat";
  EXPECT_GE(audio->output().stats().clippedSamples - clippedBefore, atFullScale) << "every held sample counted";

  // The plain channel beside it plays the tone raised by the configuration level alone, a
  // sine that never reaches full scale: the ceiling leaves it as it is.
  const std::vector<float> right = played(1, from);
  EXPECT_NEAR(peakOf(right), 0.1f * std::pow(10.0f, 12 / 20.0f), 1e-3f);
}

TEST_F(OutputCeiling, AChainWithinFullScalePlaysUntouchedAndCountsNothing) {
  SpeakerConfig config = loudest();
  config.masterDb = 0;
  config.settings[Speaker::L] = SpeakerSetting{};
  config.settings[Speaker::L].channel = 1;
  config.settings[Speaker::L].trimDb = 12;  // the tone at −8 dBFS
  ASSERT_TRUE(store.setConfig(config));
  audio = std::make_unique<AudioSystem>(store, defaults);
  settle();
  // The engine sets its capture up on its own queue, starting the ring afresh: that comes first.
  audio->output().captureQueue().sync([] {});
  audio->output().resetCaptureRing(2);
  play(3);
  const std::vector<float> left = played(0, play(4));
  EXPECT_NEAR(peakOf(left), 0.1f * std::pow(10.0f, 12 / 20.0f), 1e-3f);
  EXPECT_EQ(audio->output().stats().clippedSamples, 0);
}

TEST_F(OutputCeiling, AStoredMasterVolumeIsHeldToTheFadersRange) {
  struct Case {
    const char* name;
    double stored;
    double read;
  } cases[] = {{"in range", -12.5, -12.5}, {"+60 dB", 60, 0}, {"+1e308 dB", 1e308, 0}, {"below", -1e9, -60},
               {"not a number", std::nan(""), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults.set(AudioSystem::volumeKey, c.stored);
    AudioSystem system(store, defaults);
    EXPECT_EQ(system.volumeDb(), c.read);
  }
}

TEST(OutputCeilingMeasurement, AMeasurementPlayedTooLoudIsHeldAndCounted) {
  using Measurement = OutputEngine::Measurement;
  const std::vector<float> signal{0.5f, -0.75f, 2.0f, -3.0f, 1.0f, -1.0f};
  auto m = std::make_shared<Measurement>(signal, std::vector<Measurement::Entry>{{0, 0, 1.0f}, {1, 0, 4.0f}}, false);
  OutputEngine engine;
  engine.beginMeasuring();
  engine.setMeasurement(m);
  Buffers out({2}, 6);
  engine.render(out.list(), timeAt(0));
  const float left[] = {0.5f, -0.75f, 1.0f, -1.0f, 1.0f, -1.0f};
  const float right[] = {1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
  for (int j = 0; j < 6; ++j) {
    EXPECT_EQ(out.at(0, j, 0), left[j]) << j;
    EXPECT_EQ(out.at(0, j, 1), right[j]) << j;
  }
  EXPECT_EQ(engine.stats().clippedSamples, 2 + 6) << "2.0 and −3.0 on the left, every sample on the right";
}

TEST(OutputCeilingDSP, ClipToFullScaleHoldsOnlyWhatLiesBeyondAndCountsIt) {
  struct Case {
    const char* name;
    std::vector<float> in, out;
    int beyond;
  } cases[] = {
      {"empty", {}, {}, 0},
      {"within", {0.0f, -0.5f, 1.0f, -1.0f, 0.999f}, {0.0f, -0.5f, 1.0f, -1.0f, 0.999f}, 0},
      {"beyond", {1.0001f, -1.5f, 1e30f, -1e30f, 0.25f}, {1.0f, -1.0f, 1.0f, -1.0f, 0.25f}, 4},
      {"a long run", std::vector<float>(37, 3.0f), std::vector<float>(37, 1.0f), 37},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> samples = c.in;
    EXPECT_EQ(RenderDSP::clipToFullScale(samples.data(), static_cast<std::int64_t>(samples.size())), c.beyond);
    EXPECT_EQ(samples, c.out);
  }
}
