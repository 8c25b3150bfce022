// The render cycle called directly with buffer lists of any shape.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineHarness.h"
#include "audio/plugins/PluginInstance.h"
#include "audio/render/RenderDSP.h"
#include "platform/plugins/TestPlugins.h"

using namespace ambio;
using namespace ambio::test;
using Chain = OutputEngine::Chain;

namespace {

// Output buffers are prefilled with this value, so a sample the cycle never wrote can be told
// apart from one it rendered as silence.
constexpr float kUntouched = 7.0f;

// A chain of n channels where the listed ones are active with the given gain and delay.
std::shared_ptr<const Chain> chainOf(int n, std::vector<std::tuple<int, float, std::int64_t>> active,
                                     std::optional<std::vector<RenderRouting::Tap>> taps = std::nullopt) {
  // Channels not listed keep the default and stay inactive. The index is not checked, so each
  // listed channel must be below n.
  std::vector<Chain::Channel> channels(n);
  for (auto [l, gain, delay] : active) {
    channels[l].active = true;
    channels[l].gain = gain;
    channels[l].delay = delay;
  }
  return std::make_shared<const Chain>(std::move(channels), std::move(taps));
}

// The engine with its ring reading `channels` channels, where every cycle of `frames` frames
// plays the block fed just before it.
struct Fed {
  OutputEngine engine;
  int channels;
  int frames;
  Fed(int channels_, int frames_) : channels(channels_), frames(frames_) { engine.resetCaptureRing(channels); }
  // Feeds one block, puts the reader just behind it, and renders one cycle into out.
  void cycle(Buffers& out, const std::function<float(int, int)>& sample, double sampleTime = 0) {
    feedCapture(engine, channels, frames, sample);
    auto ring = engine.ringPositions();
    // Exactly one block of backlog means this cycle plays the block fed above and leaves nothing
    // over, so input frame m lines up with output frame m when no delay is set.
    ring.capR = ring.capW - frames;
    // An unprimed reader waits until two cycles are available. With one block behind it, the cycle
    // would play silence, so priming is forced here.
    ring.capPrimed = true;
    engine.setRingPositions(ring);
    engine.render(out.list(), timeAt(sampleTime));
  }
};

// The test bundle's gain effect, which halves the signal.
std::shared_ptr<PluginInstance> halvingPlugin() {
  PluginSlot slot;
  const auto codes = ambio::testing::codesOf(ambio::testing::kGainUri);
  slot.type = codes.type, slot.subType = codes.subType, slot.manufacturer = codes.manufacturer;
  slot.name = "Gain";
  return PluginInstance::load(slot, 48000);
}

}  // namespace

// Three things show whether a cycle ran: the pending reset request is taken, the capture reader
// moves, and the buffers are overwritten. A refused cycle must leave all three as they were, so
// the request is still there for the next cycle that does run.
TEST(RenderCycle, CyclesTheBuffersCannotHoldAreNotRendered) {
  struct Case {
    const char* name;
    std::vector<int> shape;
    int frames;
    bool rendered;
  } cases[] = {
      {"8193 frames", {2}, 8193, false},
      {"8192 frames", {2}, 8192, true},
      {"no channels", {0}, 64, false},
      {"first buffer without a whole frame", {2}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputEngine engine;
    engine.resetCaptureRing(2);
    // The writer is 100000 frames ahead and the reader is at 0, so even the largest accepted cycle
    // has plenty to read and must move the reader.
    engine.setRingPositions({100000, 0, 2, 3, true});
    engine.beginMeasuring();
    engine.endMeasuring();  // leaves a reset request for the next rendered cycle
    Buffers out(c.shape, c.frames, kUntouched);
    engine.render(out.list(), timeAt(0));
    const auto ring = engine.ringPositions();
    if (c.rendered) {
      EXPECT_FALSE(engine.controls().resetChainState);
      EXPECT_NE(ring.capR, 0);
      // The ring was reset and never fed, so a rendered cycle writes zeros over the 7.0 prefill.
      EXPECT_EQ(out.at(0, 0, 0), 0.0f);
    } else {
      EXPECT_TRUE(engine.controls().resetChainState);
      EXPECT_EQ(ring.capR, 0);
      for (float v : out.data(0)) ASSERT_EQ(v, kUntouched);
    }
  }
}

// With 256 frames the limit is 1536. At 1537 behind, the reader jumps to 1537 − 512 = 1025 and
// then plays one cycle, ending at 1281, which is the 6 × frames + 1 − frames in the table. At
// exactly 1536 it just reads on from 0 to 256. Once a short read has unprimed the reader, it needs
// two full cycles of backlog before it plays again.
TEST(RenderCycle, TheCaptureReaderJumpsOnlyWhenFarBehind) {
  const int frames = 256;
  struct Case {
    const char* name;
    std::int64_t avail;
    bool primed;
    std::int64_t capRAfter;  // from capR 0 … see the case
    bool primedAfter;
  } cases[] = {
      {"6 × frames + 1 behind: jumps to two cycles behind", 6 * frames + 1, true, 6 * frames + 1 - frames, true},
      {"exactly 6 × frames: reads on", 6 * frames, true, frames, true},
      {"unprimed, 2 × frames − 1: waits", 2 * frames - 1, false, 0, false},
      {"unprimed, 2 × frames: plays and primes", 2 * frames, false, frames, true},
      {"primed, half a cycle: plays it and unprimes", frames / 2, true, frames / 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputEngine engine;
    // The reader starts at 0, so the writer position is also the backlog.
    engine.setRingPositions({c.avail, 0, 1, 0, c.primed});
    Buffers out({1}, frames, kUntouched);
    engine.render(out.list(), timeAt(0));
    const auto ring = engine.ringPositions();
    EXPECT_EQ(ring.capR, c.capRAfter);
    EXPECT_EQ(ring.capPrimed, c.primedAfter);
  }
}

TEST(RenderCycle, CaptureChannelKPlaysOnOutputChannelKAcrossBuffers) {
  // Buffers of 2, 2 (switched off) and 3 channels: output channels 0–1, 2–3 and 4–6.
  Fed fed(8, 64);
  // The switched-off buffer still uses up channel numbers 2 and 3, which is why the third buffer
  // starts at capture channel 4 and not at 2.
  Buffers out({2, -2, 3}, 64, kUntouched);
  // Values that name channel and frame, below full scale and exact in a float.
  const auto mark = [](int c, int m) { return float(c * 100 + m) / 1024; };
  fed.cycle(out, mark);
  for (int m : {0, 17, 63}) {
    // Exact equality holds because the marks are whole numbers over 1024, and with no chain and
    // the volume untouched nothing may alter the samples.
    EXPECT_EQ(out.at(0, m, 0), mark(0, m));
    EXPECT_EQ(out.at(0, m, 1), mark(1, m));
    EXPECT_EQ(out.at(2, m, 0), mark(4, m));
    EXPECT_EQ(out.at(2, m, 2), mark(6, m));
  }
}

TEST(RenderCycle, ChannelsBeyondTheSixtyFourthAreSilent) {
  Fed fed(64, 32);
  Buffers out({72}, 32, kUntouched);
  // The test noise is aimed past the limit as well, so neither capture nor noise may reach
  // channels 64 to 71.
  fed.engine.setTest(70, 1.0f);
  fed.cycle(out, [](int, int) { return 0.25f; });
  for (int m = 0; m < 32; ++m) {
    EXPECT_EQ(out.at(0, m, 63), 0.25f);
    for (int z = 64; z < 72; ++z) ASSERT_EQ(out.at(0, m, z), 0.0f);
  }
}

TEST(RenderCycle, GainDelayAndPolarityApplyToTheExactSample) {
  const int frames = 512;
  Fed fed(4, frames);
  // Channel 1 is inverted, halved and delayed by 4800 frames; channel 2 is doubled without delay.
  // Channels 0 and 3 stay inactive.
  fed.engine.setChain(chainOf(4, {{1, -0.5f, 4800}, {2, 2.0f, 0}}));
  std::vector<float> ch1, ch2;
  // Twelve cycles give 6144 frames, enough for the delayed impulse. Fed at frame 10, it is due at
  // 4810, which is frame 202 of the tenth cycle, so the delay line has to carry it across many
  // cycles.
  for (int cycle = 0; cycle < 12; ++cycle) {
    Buffers out({4}, frames);
    fed.cycle(out, [&](int, int m) { return cycle == 0 && m == 10 ? 0.25f : 0.0f; });
    for (int m = 0; m < frames; ++m) {
      ch1.push_back(out.at(0, m, 1));
      ch2.push_back(out.at(0, m, 2));
    }
  }
  for (std::size_t i = 0; i < ch1.size(); ++i) {
    // 0.25 × −0.5 = −0.125 at that one frame. Checking all the others for zero catches smearing,
    // an early copy or a repeated one.
    ASSERT_EQ(ch1[i], i == 4810 ? -0.125f : 0.0f) << i;
    ASSERT_EQ(ch2[i], i == 10 ? 0.5f : 0.0f) << i;
  }
}

TEST(RenderCycle, ADelayChangeJumpsWithoutCrossfade) {
  const int frames = 128;
  Fed fed(1, frames);
  fed.engine.setChain(chainOf(1, {{0, 1.0f, 0}}));
  Buffers first({1}, frames);
  const auto step = [](int n) { return float(n) / 2048; };  // below full scale, exact
  fed.cycle(first, [&](int, int m) { return step(m + 1); });
  // Only the chain is replaced; the delay history must survive. It must also have been recorded
  // while the delay was 0, or the ten older samples would not be there to play.
  fed.engine.setChain(chainOf(1, {{0, 1.0f, 10}}));
  Buffers second({1}, frames);
  fed.cycle(second, [&](int, int m) { return step(1000 + m); });
  // The first ten samples of the new cycle are the last ten of the previous one.
  for (int m = 0; m < 10; ++m) EXPECT_EQ(second.at(0, m, 0), step(frames - 10 + m + 1));
  EXPECT_EQ(second.at(0, 10, 0), step(1000));
}

TEST(RenderCycle, AnInactiveChannelPassesUnprocessedUnderTheMasterVolume) {
  Fed fed(2, 64);
  // Channel 1 is active with gain 0 and must be silent; channel 0 is left out of the list and so
  // skips the chain's gain, but not the master volume.
  fed.engine.setChain(chainOf(2, {{1, 0.0f, 0}}));
  fed.engine.setVolume(0.5f);
  Buffers out({2}, 64);
  fed.cycle(out, [](int, int) { return 1.0f; });
  // The volume glides from 1.0 towards 0.5 and does not jump. It advances once per frame, not once
  // per channel, so the test steps its own copy in the same way.
  float smooth = 1.0f;
  for (int m = 0; m < 64; ++m) {
    smooth = RenderDSP::approach(smooth, 0.5f, RenderDSP::kMasterStep);
    ASSERT_EQ(out.at(0, m, 0), smooth) << m;
    ASSERT_EQ(out.at(0, m, 1), 0.0f) << m;
  }
}

TEST(RenderCycle, TheFoldDownTakesSourcesOutBeforeAddingTapsBack) {
  Fed fed(3, 16);
  // Channel 2 folds into 0 and 1 at 0.7071 and falls silent; 0 and 1 hear themselves.
  std::vector<RenderRouting::Tap> taps{{0, 0, 1.0f}, {1, 1, 1.0f}, {2, 0, 0.7071f}, {2, 1, 0.7071f}};
  // No channel is active here, so the taps have to work without any channel processing.
  fed.engine.setChain(chainOf(3, {}, taps));
  Buffers out({3}, 16);
  fed.cycle(out, [](int c, int) { return c == 2 ? 1.0f : 0.1f * (c + 1); });
  // Channel 0 is itself a source, so it is taken out first and comes back only through its own
  // tap: 0.1 × 1 + 1.0 × 0.7071 = 0.8071. Without that removal its signal would count twice.
  EXPECT_FLOAT_EQ(out.at(0, 5, 0), 0.1f + 0.7071f);
  EXPECT_FLOAT_EQ(out.at(0, 5, 1), 0.2f + 0.7071f);
  // No tap leads into channel 2, so after being taken out it stays at zero.
  EXPECT_EQ(out.at(0, 5, 2), 0.0f);
}

TEST(RenderCycle, MetersReportEvery4800FramesWithMinus200ForSilence) {
  Fed fed(72, 480);
  for (int cycle = 0; cycle < 9; ++cycle) {
    Buffers out({72}, 480);
    fed.cycle(out, [](int c, int) { return c == 1 ? 0.5f : 0.0f; });
  }
  EXPECT_TRUE(fed.engine.stats().channelPeaksDb.empty()) << "4320 frames: no report yet";
  // The tenth cycle brings the count to 4800 frames and triggers the report.
  Buffers out({72}, 480);
  fed.cycle(out, [](int c, int) { return c == 1 ? 0.5f : 0.0f; });
  const auto peaks = fed.engine.stats().channelPeaksDb;
  // The output has 72 channels, but the meters stop at 64, like the rendering itself.
  ASSERT_EQ(peaks.size(), 64u);
  EXPECT_NEAR(peaks[1], 20 * std::log10(0.5), 1e-6);
  EXPECT_EQ(peaks[0], -200.0);
  EXPECT_EQ(peaks[63], -200.0);
}

TEST(RenderCycle, TestNoiseFadesInMovesAndFadesOutOnItsLastChannel) {
  const int frames = 256;
  OutputEngine engine;
  // A fresh generator gives the same sequence as the engine's, so the noise can be compared sample
  // by sample. This holds only while both advance once per frame.
  RenderDSP::PinkNoise reference;
  float env = 0;
  // The generator and envelope carry over between calls, so this must run exactly once for each
  // rendered cycle, in order. A skipped or repeated check would put every later comparison out of
  // step.
  const auto expectNoiseOn = [&](Buffers& out, int channel, float target) {
    for (int m = 0; m < frames; ++m) {
      env = RenderDSP::approach(env, target, RenderDSP::kTestEnvelopeStep);
      const float expected = reference.next() * env;
      for (int z = 0; z < 4; ++z) ASSERT_EQ(out.at(0, m, z), z == channel ? expected : 0.0f) << m << " " << z;
    }
  };
  engine.setTest(1, 0.5f);
  Buffers first({4}, frames);
  engine.render(first.list(), timeAt(0));
  expectNoiseOn(first, 1, 0.5f);
  // Moving keeps the envelope.
  engine.setTest(3, 0.5f);
  Buffers moved({4}, frames);
  engine.render(moved.list(), timeAt(0));
  expectNoiseOn(moved, 3, 0.5f);
  // Off: it fades on channel 3 until the envelope falls to 0.0001, then nothing plays.
  engine.setTest(-1, 0.0f);
  int cycles = 0;
  // The local envelope follows the engine's, so this loop ends with the cycle in which the
  // engine's reaches the floor.
  while (env > RenderDSP::kTestEnvelopeFloor) {
    Buffers out({4}, frames);
    engine.render(out.list(), timeAt(0));
    expectNoiseOn(out, 3, 0.0f);
    // Keeps the test from looping for ever if the envelope never gets down to the floor.
    ASSERT_LT(++cycles, 100);
  }
  EXPECT_GT(cycles, 10);  // about 10 ms time constant: 0.5 → 0.0001 takes ~20 cycles of 256
  Buffers silent({4}, frames);
  engine.render(silent.list(), timeAt(0));
  for (float v : silent.data(0)) ASSERT_EQ(v, 0.0f);
}

// Moving the noise to a channel the cycle does not have cuts it off on channel 0 at once. The
// requested channel is remembered all the same, so switching off later does not bring a fading
// tail back on channel 0.
TEST(RenderCycle, TestNoiseOnAChannelBeyondTheCycleIsNotPlayedNorFaded) {
  OutputEngine engine;
  engine.setTest(0, 1.0f);
  Buffers on({2}, 128);
  engine.render(on.list(), timeAt(0));
  engine.setTest(5, 1.0f);  // beyond the two channels
  Buffers beyond({2}, 128);
  engine.render(beyond.list(), timeAt(0));
  for (float v : beyond.data(0)) ASSERT_EQ(v, 0.0f);
  engine.setTest(-1, 0.0f);  // its last channel is 5: nothing fades on channel 0
  Buffers off({2}, 128);
  engine.render(off.list(), timeAt(0));
  for (float v : off.data(0)) ASSERT_EQ(v, 0.0f);
}

// Above 4096 frames the cycle still plays, but dry: 0.5 comes out as 0.5 and not as the halved
// 0.25. The limit is lower than the 8192 frames a cycle itself may have. The 512-frame case is
// well within both, so only the bypass can explain its dry signal.
TEST(RenderCycle, PluginsRunUnlessBypassedOrTheCycleIsOver4096Frames) {
  struct Case {
    int frames;
    bool bypass;
    bool runs;
  } cases[] = {{4096, false, true}, {4097, false, false}, {512, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    Fed fed(1, c.frames);
    auto plugin = halvingPlugin();
    plugin->bypass = c.bypass;
    std::vector<Chain::Channel> channels(1);
    channels[0].active = true;
    channels[0].plugins = {plugin};
    fed.engine.setChain(std::make_shared<const Chain>(std::move(channels), std::nullopt));
    Buffers out({1}, c.frames);
    fed.cycle(out, [](int, int) { return 0.5f; });
    EXPECT_EQ(out.at(0, 3, 0), c.runs ? 0.25f : 0.5f);
  }
}

TEST(RenderCycle, LeavingMeasuringModeStartsFromSilentDelayLines) {
  const int frames = 128;
  const auto delayedSampleAfter = [&](bool measuredInBetween) {
    Fed fed(1, frames);
    fed.engine.setChain(chainOf(1, {{0, 1.0f, 200}}));
    Buffers first({1}, frames);
    fed.cycle(first, [](int, int m) { return m == 0 ? 1.0f : 0.0f; });  // due at frame 200
    // No cycle is rendered while measuring. The request left behind is enough for the second cycle
    // to clear the delay lines before it reads them.
    if (measuredInBetween) {
      fed.engine.beginMeasuring();
      fed.engine.endMeasuring();
    }
    Buffers second({1}, frames);
    fed.cycle(second, [](int, int) { return 0.0f; });
    // The impulse is due at frame 200 overall, which is frame 72 of the second cycle.
    return second.at(0, 200 - frames, 0);
  };
  EXPECT_EQ(delayedSampleAfter(false), 1.0f);
  EXPECT_EQ(delayedSampleAfter(true), 0.0f);
}

TEST(RenderCycle, AResetRequestTakenWhileMeasuringIsConsumed) {
  OutputEngine engine;
  engine.beginMeasuring();
  engine.endMeasuring();
  // Entering measuring mode again does not withdraw the request left by the previous exit; the
  // cycle rendered in this mode has to take it.
  engine.beginMeasuring();
  ASSERT_TRUE(engine.controls().resetChainState);
  Buffers out({1}, 64);
  engine.render(out.list(), timeAt(0));
  EXPECT_FALSE(engine.controls().resetChainState);
}

TEST(RenderCycle, AReplacedChainIsFreedOnTheMainThreadOnlyAfterTheCycleLetsGo) {
  OutputEngine engine;
  auto insert = halvingPlugin();
  std::weak_ptr<PluginInstance> watch = insert;
  {
    std::vector<Chain::Channel> channels(1);
    channels[0].active = true;
    // The test gives up its own reference here, so from now on the weak pointer shows only whether
    // the engine still holds the plug-in.
    channels[0].plugins = {std::move(insert)};
    engine.setChain(std::make_shared<const Chain>(std::move(channels), std::nullopt));
  }
  Buffers out({1}, 64);
  engine.render(out.list(), timeAt(0));  // the cycle now holds the chain
  engine.setChain(Chain::passthrough(1));
  EXPECT_FALSE(watch.expired()) << "still held by the cycle";
  engine.render(out.list(), timeAt(0));  // lets go of it without freeing it
  EXPECT_FALSE(watch.expired()) << "never freed on the render thread";
  // The replaced chain held the last reference to the plug-in, so it is destroyed inside this
  // call, on the calling thread.
  engine.releaseRetired();
  EXPECT_TRUE(watch.expired());
}
