/*
 * Checks how ChainBuilder turns a speaker configuration and listening options into the per-channel
 * data that the render uses: gains, delays, equaliser sections, mutes, plugins and the fold-down.
 * Most tests adjust a 5.1 configuration, build a chain for a given number of device channels and
 * inspect its arrays. Channels count from 1 in the configuration but from 0 in the chain, so a
 * speaker on channel 3 is found at index 2. A built chain does not follow later edits; the tests
 * build again after each change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/engine/ChainBuilder.h"
#include "audio/eq/Biquad.h"
#include "audio/eq/ParametricEQ.h"
#include "audio/plugins/PluginInstance.h"
#include "platform/plugins/TestPlugins.h"
#include "platform/math/Decibel.h"
#include "support/Band.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;

namespace {

using test::band;

// The tests rely on the speakers taking outputs in order from the first: L, R and C are at indices
// 0, 1 and 2 of the chain, and Rs is at index 5.
SpeakerConfig fiveOne() {
  SpeakerConfig config = test::layoutOnOutputs("dev", SpeakerLayout::s51);
  return config;
}

// Narrows to float like the chain's gains. Exact comparisons then hold only if the expected value
// multiplies the same factors: trim and master are converted separately, not added in decibels
// first.
float dbToGain(double db) { return static_cast<float>(Decibel::toGain(db)); }

}  // namespace

// The values are samples at 48 kHz: 0.0104 ms is 0.4992 samples and gives 0, while 0.0105 ms is
// 0.504 and gives 1. The ceiling is 4800 samples, or 100 ms, so 150 ms is cut to it. Infinity
// gives 0 and not the ceiling.
TEST(ChainBuilder, DelayRoundsHalfAwayAndIsHeldToRange) {
  struct Case {
    double delayMs;
    std::int64_t samples;
  } cases[] = {{0.0104, 0}, {0.0105, 1}, {-3, 0}, {150, 4800}, {100, 4800}, {1.0, 48},
               {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0},
               {-std::numeric_limits<double>::infinity(), 0}};
  for (const auto& c : cases) EXPECT_EQ(ChainBuilder::delaySamples(c.delayMs), c.samples) << c.delayMs;
}

// Inverted polarity is carried as a negative gain, and 2.5 ms becomes 120 samples. The device has
// two channels more than the layout has speakers, and these stay inactive.
TEST(ChainBuilder, SpeakerChannelsCarryTrimLevelPolarityEqualiserAndDelay) {
  auto config = fiveOne();
  config.masterDb = -2;
  auto& c = config.settings[Speaker::C];
  c.trimDb = -3;
  c.invert = true;
  c.delayMs = 2.5;
  c.eq = {band(EQType::peak, 1000, 4, 1), band(EQType::highPass, 40, 0, 0.7)};
  const auto chain = ChainBuilder::build(config, {}, 8);
  ASSERT_EQ(chain->outChannels, 8);
  EXPECT_EQ(chain->active, (std::vector<bool>{true, true, true, true, true, true, false, false}));
  EXPECT_EQ(chain->gains[2], -(dbToGain(-3) * dbToGain(-2)));
  EXPECT_EQ(chain->gains[0], dbToGain(0) * dbToGain(-2));
  EXPECT_EQ(chain->delays[2], 120);
  EXPECT_EQ(chain->biquads[2], ParametricEQ::coefficients(c.eq, 48000));
  // Two bands make two sections of five coefficients each, stored flat.
  EXPECT_EQ(chain->sectionCoeffs[2].size(), 10u);
  EXPECT_FALSE(chain->monitor);
  EXPECT_TRUE(chain->monitorChannels.empty());
  // With the equaliser off the channel runs no sections.
  c.eqEnabled = false;
  EXPECT_TRUE(ChainBuilder::build(config, {}, 8)->biquads[2].empty());
}

// Plain bypass drops the master level along with the speaker's own settings: with the master at
// -10 dB the gain is still exactly 1. The channels stay active, so the programme keeps playing.
TEST(ChainBuilder, PlainBypassPlaysEverySpeakerAtUnity) {
  auto config = fiveOne();
  config.masterDb = -10;
  config.settings[Speaker::L].invert = true;
  config.settings[Speaker::L].trimDb = -6;
  config.settings[Speaker::L].delayMs = 10;
  config.settings[Speaker::L].eq = {band(EQType::peak, 100, 6, 2)};
  const auto chain = ChainBuilder::build(config, {.bypass = true}, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(chain->gains[i], 1.0f) << i;
    EXPECT_EQ(chain->delays[i], 0) << i;
    EXPECT_TRUE(chain->biquads[i].empty()) << i;
    EXPECT_TRUE(chain->active[i]) << i;
  }
}

// Matched bypass removes the equaliser but keeps its average loudness, so that switching compares
// tone and not level. The average is added to the trim in decibels before conversion, and the
// master is multiplied in afterwards.
TEST(ChainBuilder, MatchedBypassKeepsTrimLevelAndTheEqualisersAverage) {
  auto config = fiveOne();
  config.masterDb = -4;
  auto& r = config.settings[Speaker::R];
  r.trimDb = -3;
  r.invert = true;
  r.eq = {band(EQType::lowShelf, 200, 6, 0.7), band(EQType::peak, 3000, 3, 1.5)};
  const double averageDb = Biquad::averageGainDb(ParametricEQ::coefficients(r.eq, 48000), 48000);
  // Guards the test itself: with an average near 0 dB the gain check below would hardly tell
  // whether the average had been applied.
  ASSERT_GT(averageDb, 0.5);
  const auto chain = ChainBuilder::build(config, {.bypass = true, .bypassMatched = true}, 6);
  EXPECT_EQ(chain->gains[1], dbToGain(-3 + averageDb) * dbToGain(-4)) << "no polarity inversion in bypass";
  EXPECT_EQ(chain->gains[0], dbToGain(0) * dbToGain(-4)) << "no equaliser: average 0 dB";
  EXPECT_TRUE(chain->biquads[1].empty());
}

// Solo works through the mutes of the other speakers' channels. Channels 7 and 8 carry no speaker
// and are not marked as muted.
TEST(ChainBuilder, SoloMutesEveryOtherSpeakerChannel) {
  auto config = fiveOne();
  const auto soloC = ChainBuilder::build(config, {.soloed = {Speaker::C}}, 8);
  EXPECT_EQ(soloC->mutes, (std::vector<bool>{true, true, false, true, true, true, false, false}));
  // A soloed speaker without a channel leaves every speaker channel muted.
  config.settings[Speaker::C].channel = 0;
  const auto soloUnassigned = ChainBuilder::build(config, {.soloed = {Speaker::C}}, 8);
  // The flags equal the first case's, but index 2 is false for another reason: C no longer has a
  // channel, so nothing plays there and it is inactive, as the next check shows.
  EXPECT_EQ(soloUnassigned->mutes, (std::vector<bool>{true, true, false, true, true, true, false, false}));
  EXPECT_FALSE(soloUnassigned->active[2]);
  // A speaker's own mute holds without solo.
  config.settings[Speaker::Rs].mute = true;
  EXPECT_TRUE(ChainBuilder::build(config, {}, 8)->mutes[5]);
}

TEST(ChainBuilder, ChannelsFollowTheDeviceAndTheLayout) {
  // A disconnected device: no channels, no fold-down.
  const auto none = ChainBuilder::build(fiveOne(), {.listenAs = ListenAs::stereo}, 0);
  EXPECT_EQ(none->outChannels, 0);
  EXPECT_FALSE(none->monitor);
  // A speaker on channel 65 of a 72-channel device is never processed.
  auto config = fiveOne();
  config.settings[Speaker::Rs].channel = 65;
  // The chain stops at 64 channels however many the device has, so five of the six speakers remain
  // active.
  const auto wide = ChainBuilder::build(config, {}, 72);
  EXPECT_EQ(wide->outChannels, 64);
  EXPECT_EQ(std::count(wide->active.begin(), wide->active.end(), true), 5);
  // A later speaker of the layout that names the same channel takes it; settings of speakers
  // outside the layout play no part.
  config = fiveOne();
  // Rs moves from channel 6 to 5, which an earlier speaker already holds, and wins it. Ltf then
  // names the vacated channel 6, but 5.1 has no such speaker, so index 5 stays empty.
  config.settings[Speaker::Rs].channel = 5;
  config.settings[Speaker::Ltf].channel = 6;
  const auto bySpeaker = ChainBuilder::speakerByChannel(config, 6);
  EXPECT_EQ(bySpeaker[4], Speaker(Speaker::Rs));
  EXPECT_FALSE(bySpeaker[5]);
}

// Of the two slots only one has an instance behind it. The lookup returns null for the other,
// which is left out, so positions in the chain's plugin list need not match those of the slots.
TEST(ChainBuilder, PluginsComeFromTheLoadedInstancesWithTheSlotsBypass) {
  auto config = fiveOne();
  PluginSlot loaded, missing;
  const auto codes = ambio::testing::codesOf(ambio::testing::kGainUri);
  loaded.type = codes.type, loaded.subType = codes.subType, loaded.manufacturer = codes.manufacturer;
  loaded.bypass = true;
  config.settings[Speaker::L].plugins = {missing, loaded};
  auto instance = PluginInstance::load(loaded, 48000);
  const auto lookup = [&](const QUuid& id) -> std::shared_ptr<RenderInsert> {
    return id == loaded.id ? instance : nullptr;
  };
  const auto chain = ChainBuilder::build(config, {}, 6, lookup);
  // Stops the test before the instance is dereferenced below: one that failed to load would be
  // null and missing from the list.
  ASSERT_EQ(chain->plugins[0].size(), 1u);
  EXPECT_EQ(chain->plugins[0][0], instance);
  // A bypassed slot keeps its instance in the chain with the flag set on it, whereas bypassing the
  // whole chain leaves the plugins out.
  EXPECT_TRUE(instance->bypass.load());
  EXPECT_TRUE(ChainBuilder::build(config, {.bypass = true}, 6, lookup)->plugins[0].empty());
}

// The fold-down needs to know where each speaker plays; its channels are zero-based indices, one
// less than the numbers in the settings.
TEST(ChainBuilder, ListenAsAddsTheFoldDown) {
  const auto chain = ChainBuilder::build(fiveOne(), {.listenAs = ListenAs::stereo}, 6);
  ASSERT_TRUE(chain->monitor);
  EXPECT_EQ(chain->monitorChannels, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
}

// Trim, master and band gain are each held to the range from -60 to 60 dB before use. Infinity
// counts as beyond the limit and gives 60, unlike an infinite delay, which gives 0; a value that
// is not a number gives 0 dB.
TEST(ChainBuilder, LevelsBeyondSixtyDecibelsAreAppliedAsSixty) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    const char* name;
    double trimDb, masterDb, bandDb;
    double gainDb;         // the channel's level as applied
    double appliedBandDb;  // the band's gain as its section is designed
  } cases[] = {
      {"in range", -12.5, 3, 9, -9.5, 9},
      {"trim +1e6 dB", 1e6, 0, 0, 60, 0},
      {"trim -1e6 dB", -1e6, 0, 0, -60, 0},
      {"master +1e6 dB", 0, 1e6, 0, 60, 0},
      {"infinite trim", inf, 0, 0, 60, 0},
      {"trim that is not a number", nan, 0, 0, 0, 0},
      {"peak band +1e4 dB", 0, 0, 1e4, 0, 60},
      {"peak band -1e4 dB", 0, 0, -1e4, 0, -60},
      {"band gain that is not a number", 0, 0, nan, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = fiveOne();
    config.masterDb = c.masterDb;
    auto& l = config.settings[Speaker::L];
    l.trimDb = c.trimDb;
    l.eq = {band(EQType::peak, 1000, c.bandDb, 1)};
    const auto chain = ChainBuilder::build(config, {}, 6);
    // Compared with a tolerance because the expected gain converts the summed level once, -12.5 +
    // 3 = -9.5 dB, while the chain multiplies two converted gains, which may round differently.
    EXPECT_FLOAT_EQ(chain->gains[0], dbToGain(c.gainDb));
    // A band at 0 dB still produces its section, so the count is 1 in every case.
    ASSERT_EQ(chain->biquads[0].size(), 1u);
    EXPECT_EQ(chain->biquads[0][0], Biquad::design(band(EQType::peak, 1000, c.appliedBandDb, 1), 48000));
    // Matched bypass applies the limited trim and equaliser too, and stays within the limit.
    const auto matched = ChainBuilder::build(config, {.bypass = true, .bypassMatched = true}, 6);
    EXPECT_TRUE(std::isfinite(matched->gains[0]));
    // Trim and equaliser average together may reach 60 dB, with the limited master on top; the
    // factor 1.0001 leaves room for float rounding.
    EXPECT_LE(matched->gains[0], dbToGain(60) * dbToGain(ChainBuilder::limitedDb(c.masterDb)) * 1.0001f);
  }
}
