/*
 * Checks the speaker configuration proposed for an interface seen for the first time, and what
 * SpeakerStore keeps when the user moves between interfaces. Selecting a device either restores
 * the configuration saved under its uid or builds a suggestion from its output count and channel
 * names. Only the system-audio flag is carried from the current configuration into a new
 * suggestion.
 */
#include "VirtualRig.h"
#include "audio/store/SpeakerStore.h"

using namespace ambio;
using namespace ambio::test;

namespace {

// The channel of every speaker of the configuration, in layout order.
std::vector<int> channels(const SpeakerConfig& c) {
  // Follows the layout and not the settings map, whose order may differ; at() throws if a speaker
  // of the layout has no settings.
  std::vector<int> out;
  for (const Speaker s : c.layout.speakers()) out.push_back(c.settings.at(s).channel);
  return out;
}

// Takes the first list by value and extends that copy, so calls can be nested and both arguments
// stay as they were.
Names concat(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SpeakerSuggestionTest : public VirtualRigTest {
 protected:
  platform::UserDefaults defaults;  // in memory
};

}  // namespace

// The layout follows from how many outputs count, and the channels from which may be assigned.
// Twelve give 7.1.4, eight to eleven 7.1, six or seven 5.1, and fewer 2.0. With eight outputs of
// which two are named as headphones, six count and the guess is 5.1.
TEST_F(SpeakerSuggestionTest, NewInterfaceGetsAGuessedLayoutAndChannels) {
  struct Case {
    const char* name;
    std::vector<int> streams;
    Names names;
    const char* layout;
    std::vector<int> channels;
  };
  // The expected channels are in layout order and count from 1. Skipped outputs leave gaps: in the
  // digital case the S/PDIF pair and "Reamp" occupy 1 to 3, so left and right land on 4 and 5.
  // Without outputs the second speaker gets 0, no channel.
  const Case cases[] = {
      {"12 numbered", {12}, numbered(12, ""), "7.1.4", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"10 unnamed", {10}, {}, "7.1", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"headphones count out", {8}, concat(numbered(6, "Out "), {"Headphone L", "Headphone R"}), "5.1",
       {1, 2, 3, 4, 5, 6}},
      {"ADAT after analogue", {8, 8}, concat(numbered(8, "Analog "), numbered(8, "ADAT ")), "7.1.4",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"no outputs", {}, {}, "2.0", {1, 0}},
      {"digital outputs never assigned", {6}, {"S/PDIF L", "spdif R", "Reamp", "Out 1", "Out 2", "ADAT 1"},
       "2.0", {4, 5}},
      {"headphones assigned like others", {12},
       concat(numbered(8, "Line "), {"Phones L", "Phones R", "HP L", "ADAT 1"}), "7.1", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"seven outputs", {7}, concat(numbered(6, ""), {"Virtual 7"}), "5.1", {1, 2, 3, 4, 5, 6}},
      {"eleven of twelve", {12}, concat(numbered(11, ""), {"Auricular"}), "7.1", {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    install({outputDevice("iface", c.streams, c.names)});
    // Every case reuses the uid "iface", so each needs its own defaults; with shared ones the
    // store would restore the first case's saved configuration instead of guessing again.
    platform::UserDefaults fresh;
    SpeakerStore store(fresh);
    store.select(load("iface"));
    ASSERT_TRUE(store.config());
    EXPECT_EQ(store.config()->layout.rawValue(), QString::fromUtf8(c.layout));
    EXPECT_EQ(channels(*store.config()), c.channels);
    EXPECT_EQ(store.config()->deviceUID, QStringLiteral("iface"));
    EXPECT_EQ(store.profiles().at(0).name, QStringLiteral("Sala ") + QString::fromUtf8(c.layout));
  }
}

// Here the layout is given and only the channels are chosen. S/PDIF occupies 9 and 10, so the
// first eight speakers take 1 to 8 and the last four continue on the ADAT outputs 11 to 14.
TEST_F(SpeakerSuggestionTest, SuggestedAssignsInLayoutOrderWithDefaults) {
  install({outputDevice("iface", {16}, concat(numbered(8, "Line "), concat({"S/PDIF L", "S/PDIF R"}, numbered(6, "ADAT "))))});
  const SpeakerConfig c = SpeakerConfig::suggested(load("iface"), SpeakerLayout::s714);
  EXPECT_EQ(channels(c), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14}));
  EXPECT_EQ(c.masterDb, 0);
  EXPECT_TRUE(c.processSystemAudio);
  EXPECT_FALSE(c.targetCurve);
  // Only the channel is set, so the comparison also proves that every other setting of the speaker
  // has its default.
  SpeakerSetting expected;
  expected.channel = 1;
  EXPECT_EQ(c.settings.at(Speaker::L), expected);
  EXPECT_EQ(c.settings.size(), 12u);
}

TEST_F(SpeakerSuggestionTest, NewInterfaceKeepsTheCurrentSystemAudioFlag) {
  install({outputDevice("first", {2}), outputDevice("second", {2}), outputDevice("third", {2})});
  SpeakerStore store(defaults);
  store.select(load("first"));
  EXPECT_TRUE(store.config()->processSystemAudio);  // none current: on
  // The store is changed through a copy handed back to setConfig.
  SpeakerConfig off = *store.config();
  off.processSystemAudio = false;
  store.setConfig(off);
  store.select(load("second"));
  EXPECT_FALSE(store.config()->processSystemAudio);
  EXPECT_EQ(store.config()->deviceUID, QStringLiteral("second"));
}

TEST_F(SpeakerSuggestionTest, SwitchingBackRestoresTheSavedConfiguration) {
  install({outputDevice("first", {8}), outputDevice("second", {2})});
  SpeakerStore store(defaults);
  store.select(load("first"));
  SpeakerConfig tuned = *store.config();
  tuned.processSystemAudio = false;
  tuned.settings[Speaker::C].trimDb = -4.5;
  tuned.targetCurve = TargetCurve::warm;
  store.setConfig(tuned);
  store.select(load("second"));
  EXPECT_TRUE(store.config()->processSystemAudio == false);  // carried from the current one
  SpeakerConfig second = *store.config();
  // Switched on so that the two interfaces differ: if returning to the first carried the flag over
  // instead of restoring it, the comparison with tuned would fail.
  second.processSystemAudio = true;
  store.setConfig(second);
  store.select(load("first"));
  EXPECT_EQ(store.config(), tuned);
  EXPECT_TRUE(store.hasSaved("second"));
}
