/*
 * Checks the geometry behind the speaker map, from unit positions to pixels. Positions are
 * fractions of a radius around the listener, with y growing downward; a frame derived from the
 * widget's size supplies the centre and radius that place them on screen. The remaining tests
 * cover how a level in decibels becomes a dot's look, how large its click area is, and which
 * channels a test sequence visits. The functions are called directly with plain values, so no
 * window is needed.
 */
#include <gtest/gtest.h>

#include "audio/model/SpeakerConfig.h"
#include "shell/console/SpeakerMapGeometry.h"
#include "shell/console/SpeakerMapView.h"

namespace ambio {
namespace {

namespace G = SpeakerMapGeometry;

TEST(SpeakerMapPosition, TableOfPositionsForBothSurroundAzimuths) {
  struct Case {
    Speaker speaker;
    SpeakerLayout layout;
    double x, y;
  } cases[] = {
      {Speaker::L, SpeakerLayout::s51, -0.4239, -0.6784},
      {Speaker::R, SpeakerLayout::s51, 0.4239, -0.6784},
      {Speaker::C, SpeakerLayout::s714, 0, -0.8},
      {Speaker::LFE, SpeakerLayout::s51, -0.82, -0.92},
      {Speaker::LFE, SpeakerLayout::s714, -0.82, -0.92},
      {Speaker::Ls, SpeakerLayout::s51, -0.7417, 0.2997},
      {Speaker::Rs, SpeakerLayout::s514, 0.7417, 0.2997},
      {Speaker::Ls, SpeakerLayout::stereo, -0.7417, 0.2997},
      {Speaker::Ls, SpeakerLayout::s71, -0.7970, 0.0697},
      {Speaker::Rs, SpeakerLayout::s712, 0.7970, 0.0697},
      {Speaker::Rs, SpeakerLayout::s714, 0.7970, 0.0697},
      {Speaker::Lrs, SpeakerLayout::s71, -0.4239, 0.6784},
      {Speaker::Rrs, SpeakerLayout::s71, 0.4239, 0.6784},
      {Speaker::Ltf, SpeakerLayout::s514, -0.36, -0.36},
      {Speaker::Rtf, SpeakerLayout::s714, 0.36, -0.36},
      {Speaker::Ltr, SpeakerLayout::s714, -0.36, 0.36},
      {Speaker::Rtr, SpeakerLayout::stereo, 0.36, 0.36},  // also for speakers the layout lacks
  };
  for (const auto& c : cases) {
    const QPointF p = SpeakerMapView::position(c.speaker, c.layout);
    // The table is written to four decimals, so the tolerance is half a unit of the last one.
    EXPECT_NEAR(p.x(), c.x, 5e-5) << c.speaker.rawValue().toStdString() << " in "
                                  << c.layout.rawValue().toStdString();
    EXPECT_NEAR(p.y(), c.y, 5e-5) << c.speaker.rawValue().toStdString() << " in "
                                  << c.layout.rawValue().toStdString();
  }
}

TEST(SpeakerMapPosition, SurroundAzimuthIs95OnlyForSevenOneLayouts) {
  // Walks every layout, not a chosen few, so a newly added one is expected at 112° unless it is
  // also named here.
  for (SpeakerLayout layout : SpeakerLayout::allCases()) {
    const bool seven = layout == SpeakerLayout::s71 || layout == SpeakerLayout::s712 ||
                       layout == SpeakerLayout::s714;
    EXPECT_EQ(G::surroundAzimuthDeg(layout), seven ? 95 : 112) << layout.rawValue().toStdString();
  }
}

// The sizes agree with the unit positions: the speaker ring is 0.8 · 110 = 88 in radius, hence 176
// across, and the height ring is 0.51 · 110 = 56.1, hence 112.2. The screen's centre lies 1.1 ·
// 110 = 121 above the middle.
TEST(SpeakerMapGeometry, SquareFrameOf272) {
  const G::Frame f = G::frame({272, 272});
  EXPECT_DOUBLE_EQ(f.side, 272);
  EXPECT_DOUBLE_EQ(f.radius, 110);
  EXPECT_EQ(f.centre, QPointF(136, 136));
  EXPECT_EQ(f.room, QRectF(4, 4, 264, 264));
  EXPECT_DOUBLE_EQ(f.speakerRingRadius * 2, 176);
  EXPECT_NEAR(f.heightRingRadius * 2, 112.2, 1e-9);
  EXPECT_DOUBLE_EQ(f.screen.width(), 88);
  EXPECT_DOUBLE_EQ(f.screen.height(), 3);
  EXPECT_DOUBLE_EQ(f.screen.center().x(), 136);
  EXPECT_NEAR(f.screen.center().y(), 136 - 121, 1e-9);
}

// The shorter side sets the radius. The 400 − 272 = 128 extra points are split evenly, so the
// centre moves from x 136 to 200 and the room's left edge from 4 to 68, with its size unchanged.
TEST(SpeakerMapGeometry, WideFrameKeepsTheSizesAroundItsCentre) {
  const G::Frame f = G::frame({400, 272});
  EXPECT_DOUBLE_EQ(f.radius, 110);
  EXPECT_EQ(f.centre, QPointF(200, 136));
  EXPECT_EQ(f.room, QRectF(68, 4, 264, 264));
  EXPECT_DOUBLE_EQ(f.screen.center().x(), 200);
  // Ls of 5.1 lands at (−0.7417, 0.2997) × r from the centre; of 7.1 at (−0.7970, 0.0697) × r.
  const QPointF ls51 = f.place(G::position(Speaker::Ls, SpeakerLayout::s51));
  // The four-decimal factors can be off by 0.00005, which over a radius of 110 is about 0.0055
  // points; 0.01 leaves room for that.
  EXPECT_NEAR(ls51.x(), 200 - 0.7417 * 110, 0.01);
  EXPECT_NEAR(ls51.y(), 136 + 0.2997 * 110, 0.01);
  const QPointF ls71 = f.place(G::position(Speaker::Ls, SpeakerLayout::s71));
  EXPECT_NEAR(ls71.x(), 200 - 0.7970 * 110, 0.01);
  EXPECT_NEAR(ls71.y(), 136 + 0.0697 * 110, 0.01);
}

// The level rises linearly from 0 at −50 dB to 1 at 0 dB and is held at those ends. At −25 dB it
// is 0.5, so the fill is 0.1 + 0.55 · 0.5 = 0.375, the glow 0.9 · 0.5 = 0.45 and its radius 4 + 10
// · 0.5 = 9.
TEST(SpeakerMapDot, LevelFillAndGlowFollowTheDecibels) {
  struct Case {
    double db, level, fill, glow, radius;
  } cases[] = {
      {-200, 0, 0.1, 0, 4},      {-50, 0, 0.1, 0, 4},       {-25, 0.5, 0.375, 0.45, 9},
      {0, 1, 0.65, 0.9, 14},     {3, 1, 0.65, 0.9, 14},
  };
  for (const auto& c : cases) {
    const G::DotLook d = G::dotLook(c.db);
    EXPECT_DOUBLE_EQ(d.level, c.level) << c.db;
    EXPECT_DOUBLE_EQ(d.fillOpacity, c.fill) << c.db;
    EXPECT_DOUBLE_EQ(d.glowOpacity, c.glow) << c.db;
    EXPECT_DOUBLE_EQ(d.glowRadius, c.radius) << c.db;
  }
}

TEST(SpeakerMapDot, LfeIsSmallerAndTheTestRingWidensTheClickArea) {
  EXPECT_EQ(G::dotSize(Speaker::LFE), 30);
  EXPECT_EQ(G::dotSize(Speaker::L), 36);
  EXPECT_EQ(G::dotSize(Speaker::Ltf), 36);
  EXPECT_EQ(G::dotHitSize(Speaker::LFE, false), 30);
  // With the test ring on, both dot sizes share one click area of 46; without it the LFE's area is
  // just its dot.
  EXPECT_EQ(G::dotHitSize(Speaker::LFE, true), 46);
  EXPECT_EQ(G::dotHitSize(Speaker::C, true), 46);
}

TEST(SpeakerMapSequence, WalksTheLayoutOrderKeepingDuplicatesAndSkippingUnassigned) {
  EXPECT_TRUE(G::sequenceChannels(nullptr).empty());

  SpeakerConfig config;
  config.layout = SpeakerLayout::s51;  // L R C LFE Ls Rs
  // Rs is assigned first on purpose of order: the result follows the layout, not the assignments.
  // L and R share channel 3 and both stay, C has channel 0 and is skipped, LFE and Ls were given
  // none, and Ltf is ignored because 5.1 has no such speaker. That leaves 3, 3, 6.
  config.settings[Speaker::Rs].channel = 6;
  config.settings[Speaker::L].channel = 3;
  config.settings[Speaker::R].channel = 3;
  config.settings[Speaker::C].channel = 0;
  config.settings[Speaker::Ltf].channel = 9;  // not in the layout
  EXPECT_EQ(G::sequenceChannels(&config), (std::vector<int>{3, 3, 6}));

  // A configuration with nothing assigned gives an empty sequence, just like a null one.
  SpeakerConfig silent;
  silent.layout = SpeakerLayout::stereo;
  silent.settings[Speaker::L].channel = 0;
  EXPECT_TRUE(G::sequenceChannels(&silent).empty());
}

}  // namespace
}  // namespace ambio
