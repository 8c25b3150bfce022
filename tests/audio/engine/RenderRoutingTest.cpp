/*
 * Checks how speakers missing from the output are folded into those present, and how that becomes
 * a list of taps between channels. A layout is turned into a speaker configuration, monitorTaps
 * combines it with a listening mode and a channel count, and the result is regrouped by
 * destination for comparison. An empty optional means there is no fold to apply, which differs
 * from a list of taps that changes nothing. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "audio/engine/RenderRouting.h"
#include "audio/model/SpeakerConfig.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using RenderRouting::Tap;

namespace {

// A configuration of the layout with its speakers on channels 1, 2, … in layout order.
SpeakerConfig onConsecutiveChannels(SpeakerLayout layout) {
  SpeakerConfig config = test::layoutOnOutputs("dev", layout);
  return config;
}

// dst → (src → gain), both 0-based.
std::map<std::int64_t, std::map<std::int64_t, float>> matrix(const std::vector<Tap>& taps) {
  std::map<std::int64_t, std::map<std::int64_t, float>> m;
  // Summing makes two taps between the same pair count as one gain. A tap with gain 0 still
  // creates an entry, so a silenced destination stays visible in the result.
  for (const Tap& t : taps) m[t.dst][t.src] += t.gain;
  return m;
}

}  // namespace

TEST(RenderRoutingFold, FollowsTheRulesThroughAbsentSpeakers) {
  const std::set<Speaker> stereo{Speaker::L, Speaker::R};
  using Fold = RenderRouting::Fold;
  // A speaker that is present folds to itself at full gain.
  EXPECT_EQ(RenderRouting::fold(Speaker::L, stereo), (Fold{{Speaker::L, 1.0f}}));
  EXPECT_EQ(RenderRouting::fold(Speaker::C, stereo), (Fold{{Speaker::L, 0.7071f}, {Speaker::R, 0.7071f}}));
  // Lrs goes through the absent Ls at no cost, and only the step from Ls to L takes 0.7071.
  EXPECT_EQ(RenderRouting::fold(Speaker::Lrs, stereo), (Fold{{Speaker::L, 0.7071f}}));
  // Ltr → Ls → L when neither Ltf nor Lrs is present.
  EXPECT_EQ(RenderRouting::fold(Speaker::Ltr, stereo), (Fold{{Speaker::L, 0.7071f * 0.7071f}}));
  // A chain that ends at an absent L contributes nothing.
  EXPECT_TRUE(RenderRouting::fold(Speaker::Ls, {Speaker::R}).empty());
  // Ltr prefers Ltf, then Lrs.
  EXPECT_EQ(RenderRouting::fold(Speaker::Ltr, {Speaker::L, Speaker::Ltf}), (Fold{{Speaker::Ltf, 1.0f}}));
  // With Rtf absent the right side falls back to Rrs, and that step costs 0.7071, unlike the free
  // one to the front height.
  EXPECT_EQ(RenderRouting::fold(Speaker::Rtr, {Speaker::R, Speaker::Rrs}), (Fold{{Speaker::Rrs, 0.7071f}}));
}

TEST(RenderRoutingTaps, SevenOneFourAsStereoFoldsEverythingIntoTheFronts) {
  const auto taps = RenderRouting::monitorTaps(onConsecutiveChannels(SpeakerLayout::s714), ListenAs::stereo, 12);
  ASSERT_TRUE(taps);
  const auto m = matrix(*taps);
  // L is channel 0: L 1, C 0.7071, LFE 0.5, Ls 0.7071, Lrs 0.7071 (via Ls), Ltf 0.7071, Ltr 0.49999 (via Ls).
  const std::map<std::int64_t, float> intoL{{0, 1.0f}, {2, 0.7071f}, {3, 0.5f}, {4, 0.7071f},
                                           {6, 0.7071f}, {8, 0.7071f},
                                           {10, 0.7071f * 0.7071f}};
  // Comparing the count first catches sources that should not reach L, which the loop below would
  // miss.
  ASSERT_EQ(m.at(0).size(), intoL.size());
  for (const auto& [src, gain] : intoL) EXPECT_FLOAT_EQ(m.at(0).at(src), gain) << "source " << src;
  EXPECT_NEAR(m.at(0).at(10), 0.49999, 1e-5);
  // Every other channel is a silenced source: only gain-0 taps lead into it.
  for (std::int64_t ch = 2; ch < 12; ++ch) {
    // A silenced channel may have no entry at all, and at() would throw for it.
    if (!m.count(ch)) continue;
    for (const auto& [src, gain] : m.at(ch)) EXPECT_EQ(gain, 0.0f);
  }
  const auto channels = RenderRouting::monitorChannels(*taps);
  // All twelve are listed although only two still sound, because the channels being folded away
  // are involved too.
  EXPECT_EQ(channels.size(), 12u);
}

TEST(RenderRoutingTaps, MonoSplitsEveryFoldBetweenThePresentFronts) {
  const auto both = RenderRouting::monitorTaps(onConsecutiveChannels(SpeakerLayout::stereo), ListenAs::mono, 2);
  ASSERT_TRUE(both);
  const auto m = matrix(*both);
  EXPECT_EQ(m.at(0), (std::map<std::int64_t, float>{{0, 0.5f}, {1, 0.5f}}));
  EXPECT_EQ(m.at(1), (std::map<std::int64_t, float>{{0, 0.5f}, {1, 0.5f}}));

  auto onlyL = onConsecutiveChannels(SpeakerLayout::stereo);
  // Channel 0 in the configuration means the speaker has no output. Configured channels count from
  // 1, while those in the taps count from 0.
  onlyL.settings[Speaker::R].channel = 0;
  const auto single = RenderRouting::monitorTaps(onlyL, ListenAs::mono, 2);
  ASSERT_TRUE(single);
  // L keeps gain 0.5 even as the only front; the missing half is not added to it. Channel 1 has no
  // speaker, so it gets no tap, not even a silent one.
  EXPECT_EQ(*single, (std::vector<Tap>{{0, 0, 0.5f}}));
}

TEST(RenderRoutingTaps, NativeFoldsASpeakerOutsideTheLayoutAndSilencesItsChannel) {
  auto config = onConsecutiveChannels(SpeakerLayout::s51);
  // 5.1 fills channels 1 to 6, so this puts an extra speaker on channel 7, which is index 6 in the
  // taps.
  config.settings[Speaker::Lrs].channel = 7;
  const auto taps = RenderRouting::monitorTaps(config, ListenAs::native, 8);
  ASSERT_TRUE(taps);
  const auto m = matrix(*taps);
  EXPECT_EQ(m.at(4), (std::map<std::int64_t, float>{{4, 1.0f}, {6, 1.0f}}));  // Ls hears itself and Lrs
  EXPECT_EQ(m.at(6), (std::map<std::int64_t, float>{{6, 0.0f}}));             // channel 7 falls silent
  for (std::int64_t ch : {0, 1, 2, 3, 5}) EXPECT_EQ(m.at(ch), (std::map<std::int64_t, float>{{ch, 1.0f}}));
  // Index 7 exists on the output but has no speaker, so it is left out.
  EXPECT_EQ(RenderRouting::monitorChannels(*taps), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(RenderRoutingTaps, CasesWithoutAFold) {
  const auto stereo = onConsecutiveChannels(SpeakerLayout::stereo);
  EXPECT_FALSE(RenderRouting::monitorTaps(stereo, ListenAs::native, 2)) << "native, nothing extra";
  EXPECT_FALSE(RenderRouting::monitorTaps(stereo, ListenAs::stereo, 0)) << "no channels";
  auto heightsOnly = onConsecutiveChannels(SpeakerLayout::s714);
  // Every fold to stereo ends in L or R, so without both nothing can be routed, however many other
  // speakers are present.
  for (Speaker s : {Speaker::L, Speaker::R}) heightsOnly.settings[s].channel = 0;
  EXPECT_FALSE(RenderRouting::monitorTaps(heightsOnly, ListenAs::stereo, 12)) << "no target present";
  // 2.0 listened to as 5.1: only the identity taps of L and R.
  const auto asFive = RenderRouting::monitorTaps(stereo, ListenAs::s51, 2);
  ASSERT_TRUE(asFive);
  EXPECT_EQ(matrix(*asFive), (std::map<std::int64_t, std::map<std::int64_t, float>>{{0, {{0, 1.0f}}}, {1, {{1, 1.0f}}}}));
}

TEST(ListenAs, RawValuesRoundTrip) {
  for (ListenAs mode : kAllListenAs) EXPECT_EQ(listenAsFromRaw(rawValue(mode)), mode);
  // Case matters: a capitalised name gives no mode and does not fall back to a default.
  EXPECT_FALSE(listenAsFromRaw("Stereo"));
}
