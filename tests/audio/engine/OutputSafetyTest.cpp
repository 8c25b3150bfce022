// Absurd levels, unstable sections and programmes that are not numbers never make the output
// blast or stick: through the real chain builder and render cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "EngineHarness.h"
#include "audio/engine/ChainBuilder.h"
#include "support/Band.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using namespace ambio::test;

namespace {

constexpr int kFrames = 512;

// A 1 kHz tone at −20 dBFS on both channels, continuous across cycles.
float tone(int cycle, int frame) {
  return 0.1f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * (cycle * kFrames + frame) / 48000.0));
}

EQBand peakBand(double gainDb) { return test::band(EQType::peak, 1000, gainDb, 1); }

SpeakerConfig stereo(double leftTrimDb, std::vector<EQBand> leftEq) {
  SpeakerConfig config = test::layoutOnOutputs("test-out", SpeakerLayout::stereo);
  config.settings[Speaker::L].trimDb = leftTrimDb;
  config.settings[Speaker::L].eq = std::move(leftEq);
  return config;
}

// An engine whose every cycle plays the block fed just before it; records what it gave.
struct Rig {
  OutputEngine engine;
  int cycles = 0;
  Rig() { engine.resetCaptureRing(2); }
  // Renders one cycle of the tone (or of `sample`) and returns the interleaved output.
  std::vector<float> cycle(const std::function<float(int, int)>& sample = {}) {
    const int c = cycles++;
    feedCapture(engine, 2, kFrames, [&](int ch, int m) { return sample ? sample(ch, m) : tone(c, m); });
    auto ring = engine.ringPositions();
    ring.capR = ring.capW - kFrames;
    ring.capPrimed = true;
    engine.setRingPositions(ring);
    Buffers out({2}, kFrames);
    engine.render(out.list(), timeAt(double(c) * kFrames));
    return out.data(0);
  }
};

int nonFinite(const std::vector<float>& v) {
  return static_cast<int>(std::count_if(v.begin(), v.end(), [](float x) { return !std::isfinite(x); }));
}

float peakOf(const std::vector<float>& v, int channel) {
  float peak = 0;
  for (std::size_t i = channel; i < v.size(); i += 2) peak = std::max(peak, std::abs(v[i]));
  return peak;
}

}  // namespace

TEST(OutputSafety, AnAbsurdTrimOrBandPlaysAtMostSixtyDecibelsUpAndNeverSticks) {
  struct Case {
    const char* name;
    double trimDb;
    double bandDb;
  } cases[] = {{"trim +1e6 dB", 1e6, 0}, {"peak band +1e4 dB", 0, 1e4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.engine.setChain(ChainBuilder::build(stereo(c.trimDb, {peakBand(c.bandDb)}), {}, 2));
    // The tone 60 dB down (−80 dBFS), so that 60 dB up stays below the device's full scale.
    const auto quiet = [&rig](int, int m) { return 1e-3f * tone(rig.cycles - 1, m); };
    std::vector<float> out;
    for (int i = 0; i < 20; ++i) {
      out = rig.cycle(quiet);
      ASSERT_EQ(nonFinite(out), 0) << "cycle " << i;
      // The tone at 1e-4, at most 60 dB up, and the right channel untouched.
      ASSERT_LE(peakOf(out, 0), 1e-4f * 1000.0f * 1.01f) << "cycle " << i;
      ASSERT_LE(peakOf(out, 1), 1e-4f * 1.0001f);
    }
    EXPECT_NEAR(peakOf(out, 0), 0.1f, 0.002f) << "played 60 dB up, not silenced";
    // The band removed and a normal one added: the channel plays as a fresh engine does.
    const auto normal = ChainBuilder::build(stereo(0, {peakBand(3)}), {}, 2);
    rig.engine.setChain(normal);
    Rig fresh;
    fresh.cycles = rig.cycles;
    fresh.engine.setChain(normal);
    std::vector<float> expected;
    for (int i = 0; i < 20; ++i) {
      out = rig.cycle();
      expected = fresh.cycle();
      ASSERT_EQ(nonFinite(out), 0) << "cycle " << i << " after the mend";
    }
    EXPECT_NEAR(peakOf(out, 0), 0.1f * std::pow(10.0f, 3 / 20.0f), 0.005f);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-4f) << i;
  }
}

TEST(OutputSafety, ASectionThatBlowsUpIsResetAndNothingButNumbersReachesTheDevice) {
  using Chain = OutputEngine::Chain;
  // An unstable section (a pole outside the unit circle) runs its state to infinity within a few
  // cycles; a programme sample that is not a number poisons a stable one. Either way the device
  // gets only finite samples, and a stable section plays on once the poison has passed.
  const auto chainWith = [](Biquad section) {
    std::vector<Chain::Channel> channels(2);
    for (auto& ch : channels) ch.active = true;
    channels[0].biquads = {section};
    return std::make_shared<const Chain>(std::move(channels), std::nullopt);
  };
  {
    SCOPED_TRACE("unstable section");
    Rig rig;
    rig.engine.setChain(chainWith({1, 0, 0, -2.2, 1.21}));
    for (int i = 0; i < 40; ++i) ASSERT_EQ(nonFinite(rig.cycle()), 0) << "cycle " << i;
  }
  {
    SCOPED_TRACE("a programme sample that is not a number");
    const Biquad stable = Biquad::design(peakBand(6), 48000);
    Rig rig, fresh;
    rig.engine.setChain(chainWith(stable));
    fresh.engine.setChain(chainWith(stable));
    rig.cycle();
    fresh.cycle();
    const auto poisoned = rig.cycle([](int ch, int m) {
      return ch == 0 && m == 100 ? std::numeric_limits<float>::quiet_NaN() : tone(1, m);
    });
    fresh.cycle();
    EXPECT_EQ(nonFinite(poisoned), 0);
    std::vector<float> out, expected;
    for (int i = 0; i < 20; ++i) {
      out = rig.cycle();
      expected = fresh.cycle();
      ASSERT_EQ(nonFinite(out), 0);
    }
    EXPECT_GT(peakOf(out, 0), 0.15f) << "the channel plays again";
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-4f) << i;
  }
}

TEST(OutputSafety, AVolumeThatIsNotANumberPlaysSilenceAndLetsGoWhenMended) {
  // An infinite volume (a stored level of +1e6 dB) would leave the smoothed master volume at
  // infinity, and every step from there towards a normal volume at NaN: silent for good.
  for (float absurd : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(absurd);
    Rig rig;
    rig.engine.setChain(ChainBuilder::build(stereo(0, {}), {}, 2));
    rig.engine.setVolume(absurd);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(nonFinite(rig.cycle()), 0);
    rig.engine.setVolume(1.0f);
    std::vector<float> out;
    for (int i = 0; i < 20; ++i) out = rig.cycle();
    EXPECT_EQ(nonFinite(out), 0);
    EXPECT_NEAR(peakOf(out, 0), 0.1f, 0.01f) << "the programme plays again";
  }
}

TEST(OutputSafety, ATestLevelThatIsNotANumberPlaysNothingAndLetsGoWhenMended) {
  Rig rig;
  rig.engine.setChain(ChainBuilder::build(stereo(0, {}), {}, 2));
  rig.engine.setTest(1, std::numeric_limits<float>::infinity());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(nonFinite(rig.cycle([](int, int) { return 0.0f; })), 0);
  rig.engine.setTest(1, 0.5f);
  std::vector<float> out;
  for (int i = 0; i < 10; ++i) out = rig.cycle([](int, int) { return 0.0f; });
  EXPECT_EQ(nonFinite(out), 0);
  EXPECT_GT(peakOf(out, 1), 0.01f) << "the test noise plays again";
}
