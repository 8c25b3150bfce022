/*
 * Checks the table of microphone positions: how many are handed out and how their heights are
 * worded.
 */
#include <gtest/gtest.h>

#include "calibration/microphone/MicPattern.h"

namespace ambio {
namespace {

TEST(MicPattern, PointCountsAreClampedToTheTable) {
  EXPECT_EQ(MicPattern::first(0).size(), 1u);
  EXPECT_EQ(MicPattern::first(3).size(), 3u);
  EXPECT_EQ(MicPattern::first(12).size(), 9u);
  EXPECT_EQ(MicPattern::first(-4).front().title, QString::fromUtf8("En tu posición de escucha"));
  EXPECT_EQ(MicPattern::all().back().id, 9);
  // Being within the table is not enough to be an option: 4 is refused.
  EXPECT_TRUE(MicPattern::isOption(5));
  EXPECT_FALSE(MicPattern::isOption(4));
}

TEST(MicPattern, HeightTexts) {
  const auto all = MicPattern::all();
  EXPECT_EQ(MicPattern::heightText(all[5]), QString::fromUtf8("10 cm por encima de los oídos"));
  EXPECT_EQ(MicPattern::heightText(all[8]), QString::fromUtf8("10 cm por debajo de los oídos"));
  EXPECT_EQ(MicPattern::heightText(all[0]), QString::fromUtf8("A la altura de los oídos"));
  // The height is in metres and rounded to whole centimetres: 0.156 is 15.6 cm, shown as 16.
  EXPECT_EQ(MicPattern::heightText({.dz = 0.156, .title = {}}), QString::fromUtf8("16 cm por encima de los oídos"));
}

}  // namespace
}  // namespace ambio
