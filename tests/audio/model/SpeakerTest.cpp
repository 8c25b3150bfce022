/*
 * Holds speakers, layouts and equaliser types to fixed tables of stored texts, order and
 * properties. Each test walks allCases by index next to its own table, so an entry that is added,
 * removed or moved makes it fail. Each stored text is also read back through fromRawValue, and
 * near misses must be refused. Saved configurations contain these texts, so changing one would
 * stop them from loading.
 */
#include <gtest/gtest.h>

#include "audio/eq/EQBand.h"
#include "audio/model/Speaker.h"
#include "audio/model/SpeakerLayout.h"

using namespace ambio;

TEST(Speaker, PositionsInChannelOrderWithNamesAndLabels) {
  struct Row {
    const char* raw;
    const char* name;
    bool isHeight;
    std::uint32_t label;
  };
  // The labels equal the position plus one only for the first six speakers. They jump to 33 and
  // 34, then back to 13, so they can't be computed from the index.
  const Row rows[] = {
      {"L", "Frontal izquierdo", false, 1},          {"R", "Frontal derecho", false, 2},
      {"C", "Central", false, 3},                    {"LFE", "Subwoofer (LFE)", false, 4},
      {"Ls", "Envolvente izquierdo", false, 5},      {"Rs", "Envolvente derecho", false, 6},
      {"Lrs", "Trasero izquierdo", false, 33},       {"Rrs", "Trasero derecho", false, 34},
      {"Ltf", "Altura frontal izquierda", true, 13}, {"Rtf", "Altura frontal derecha", true, 15},
      {"Ltr", "Altura trasera izquierda", true, 52}, {"Rtr", "Altura trasera derecha", true, 54},
  };
  // This has to stop the test on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(Speaker::allCases().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Speaker s = Speaker::allCases()[i];
    EXPECT_EQ(s.rawValue(), QString::fromUtf8(rows[i].raw));
    EXPECT_EQ(s.id(), s.rawValue());
    EXPECT_EQ(s.name(), QString::fromUtf8(rows[i].name));
    EXPECT_EQ(s.isHeight(), rows[i].isHeight) << rows[i].raw;
    EXPECT_EQ(s.channelLabel(), rows[i].label) << rows[i].raw;
    EXPECT_EQ(Speaker::fromRawValue(s.rawValue()), s);
  }
  // Matching is exact: letter case and a trailing space both count.
  for (const char* bad : {"", "l", "LFE ", "Sub"})
    EXPECT_FALSE(Speaker::fromRawValue(QString::fromUtf8(bad))) << bad;
}

TEST(SpeakerLayout, EachLayoutListsItsSpeakersInChannelOrder) {
  using S = Speaker;
  struct Row {
    const char* raw;
    std::vector<Speaker> speakers;
  };
  // A layout keeps the channel order but may leave gaps, so it can't be taken as the first so many
  // speakers: 2.1 skips C, and 5.1.2 goes from Rs straight to Ltf.
  const std::vector<Row> rows = {
      {"2.0", {S::L, S::R}},
      {"2.1", {S::L, S::R, S::LFE}},
      {"5.1", {S::L, S::R, S::C, S::LFE, S::Ls, S::Rs}},
      {"7.1", {S::L, S::R, S::C, S::LFE, S::Ls, S::Rs, S::Lrs, S::Rrs}},
      {"5.1.2", {S::L, S::R, S::C, S::LFE, S::Ls, S::Rs, S::Ltf, S::Rtf}},
      {"5.1.4", {S::L, S::R, S::C, S::LFE, S::Ls, S::Rs, S::Ltf, S::Rtf, S::Ltr, S::Rtr}},
      {"7.1.2", {S::L, S::R, S::C, S::LFE, S::Ls, S::Rs, S::Lrs, S::Rrs, S::Ltf, S::Rtf}},
      {"7.1.4", {Speaker::allCases().begin(), Speaker::allCases().end()}},
  };
  ASSERT_EQ(SpeakerLayout::allCases().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SpeakerLayout layout = SpeakerLayout::allCases()[i];
    EXPECT_EQ(layout.rawValue(), QString::fromUtf8(rows[i].raw));
    EXPECT_EQ(SpeakerLayout::fromRawValue(layout.rawValue()), layout);
    const auto speakers = layout.speakers();
    EXPECT_EQ(std::vector<Speaker>(speakers.begin(), speakers.end()), rows[i].speakers)
        << rows[i].raw;
  }
  EXPECT_FALSE(SpeakerLayout::fromRawValue(u"7.1.4 "));
  // This has the form of the enumerator names, such as s51, which are not stored texts.
  EXPECT_FALSE(SpeakerLayout::fromRawValue(u"s714"));
}

TEST(EQType, OnlyPeakAndShelvesHaveGain) {
  // Both arrays follow the order of allCases, so one index means the same type in all three.
  const char* raws[] = {"peak", "lowShelf", "highShelf", "highPass", "lowPass"};
  const bool gains[] = {true, true, true, false, false};
  ASSERT_EQ(EQType::allCases().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const EQType t = EQType::allCases()[i];
    EXPECT_EQ(t.rawValue(), QString::fromUtf8(raws[i]));
    EXPECT_EQ(t.hasGain(), gains[i]) << raws[i];
    EXPECT_EQ(EQType::fromRawValue(t.rawValue()), t);
  }
  EXPECT_FALSE(EQType::fromRawValue(u"notch"));
}
