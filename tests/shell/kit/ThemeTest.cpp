#include <QFontInfo>
#include <gtest/gtest.h>

#include "shell/UiTest.h"
#include "shell/kit/Theme.h"

using namespace ambio;

struct FontCase {
  const char* name;
  QFont font;
  const char* family;
  int weight;
  int pixelSize;
};

// The fonts must resolve to the installed families and weights; a missing package or a wrong
// weight mapping silently falls back to another face.
TEST(Theme, FontsResolveToInstalledFamiliesAndWeights) {
  const FontCase cases[] = {
      {"mono", Theme::mono(), "JetBrains Mono", QFont::Medium, 11},
      {"monoSmall", Theme::monoSmall(), "JetBrains Mono", QFont::Medium, 10},
      {"semibold", Theme::systemFont(10, Theme::Weight::semibold), "Inter", QFont::DemiBold, 10},
      {"heavy", Theme::systemFont(20, Theme::Weight::heavy), "Inter", QFont::ExtraBold, 20},
      {"light", Theme::systemFont(13, Theme::Weight::light), "Inter", QFont::Light, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QFontInfo info(c.font);
    EXPECT_EQ(info.family().toStdString(), c.family);
    EXPECT_EQ(info.weight(), c.weight);
    EXPECT_EQ(info.pixelSize(), c.pixelSize);
  }
}

TEST(Theme, TrackingIsAbsoluteLetterSpacing) {
  const QFont f = Theme::systemFont(10, Theme::Weight::semibold, 1.4);
  EXPECT_EQ(f.letterSpacingType(), QFont::AbsoluteSpacing);
  EXPECT_NEAR(f.letterSpacing(), 1.4, 1.0 / 64);  // stored in 1/64 px
}

TEST(Theme, TranslucentColoursKeepTheirOpacity) {
  EXPECT_NEAR(Theme::stroke.alphaF(), 0.07, 0.003);
  EXPECT_NEAR(Theme::strokeStrong.alphaF(), 0.14, 0.003);
  EXPECT_NEAR(Theme::withOpacity(Theme::stroke, 0.5).alphaF(), 0.035, 0.003);
  EXPECT_EQ(Theme::withOpacity(Theme::accent, 0.16).rgb(), Theme::accent.rgb());
}

TEST(Theme, SpeakerColoursByKind) {
  for (Speaker s : Speaker::allCases()) {
    const QColor expected = s == Speaker::LFE ? Theme::lfe
                            : s.isHeight()    ? Theme::height
                                              : Theme::accent;
    EXPECT_EQ(Theme::color(s), expected) << s.rawValue().toStdString();
  }
  // The LFE is no height speaker but has its own colour; the four top speakers share one.
  EXPECT_EQ(Theme::color(Speaker::LFE), Theme::lfe);
  for (Speaker s : {Speaker::Ltf, Speaker::Rtf, Speaker::Ltr, Speaker::Rtr})
    EXPECT_EQ(Theme::color(s), Theme::height);
}
