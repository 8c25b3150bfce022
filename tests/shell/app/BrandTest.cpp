/*
 * Checks how the header mark sizes and paints itself with and without a picture, and what the
 * about panel shows. The logo tests ask the widget for its fonts and size hint, grab it at that
 * size and judge pixels by their nearness to a colour, since antialiasing blends the edges. The
 * about test works on one panel that outlives each call to show().
 */
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <gtest/gtest.h>

#include "shell/app/About.h"
#include "shell/kit/Brand.h"
#include "shell/app/BundleInfo.h"
#include "shell/UiTest.h"

using namespace ambio;

TEST(BrandLogo, WithoutALogoDrawsTheWordmarkAtHalfTheHeight) {
  ASSERT_TRUE(Brand::logo().isNull());  // the default bundle has no "header-logo"
  // Both heights halve to whole pixels, 20 and 13, so the exact comparison with the integer pixel
  // size holds.
  for (double height : {40.0, 26.0}) {
    SCOPED_TRACE(height);
    BrandLogo logo(height);
    ASSERT_TRUE(logo.showsWordmark());
    EXPECT_EQ(QFontInfo(logo.leadFont()).pixelSize(), height * 0.5);
    EXPECT_EQ(QFontInfo(logo.leadFont()).weight(), QFont::ExtraBold);
    EXPECT_EQ(QFontInfo(logo.trailFont()).weight(), QFont::Light);
    EXPECT_NEAR(logo.leadFont().letterSpacing(), 2.0, 1.0 / 64);
    // The two words follow each other with no gap.
    const double words = QFontMetricsF(logo.leadFont()).horizontalAdvance("TESSARO") +
                         QFontMetricsF(logo.trailFont()).horizontalAdvance("AMBIO");
    EXPECT_EQ(logo.sizeHint().width(), std::ceil(words));
  }
}

TEST(BrandLogo, WordmarkPaintsTheSecondWordInTheAccent) {
  BrandLogo logo(40);
  const QSize size = logo.sizeHint();
  const QImage image = uitest::grab(logo, size);
  // The cast rounds down, so a column shared by both words counts as right of the split and cannot
  // add to accentLeft.
  const int split = static_cast<int>(QFontMetricsF(logo.leadFont()).horizontalAdvance("TESSARO"));
  int accentRight = 0, accentLeft = 0, lightLeft = 0;
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const bool accent = uitest::colorNear(c, Theme::accent, 40);
      (x < split ? accentLeft : accentRight) += accent;
      lightLeft += x < split && uitest::colorNear(c, Theme::text, 20);
    }
  }
  EXPECT_GT(accentRight, 20);
  EXPECT_EQ(accentLeft, 0);
  EXPECT_GT(lightLeft, 20);  // "TESSARO" in the inherited foreground
  uitest::saveArtifact(image, QStringLiteral("brand-wordmark.png"));
}

TEST(BrandLogo, ALogoKeepsItsAspectRatioAtTheGivenHeight) {
  QImage wide(200, 100, QImage::Format_ARGB32);
  wide.fill(Qt::red);
  BrandLogo logo(40, wide);
  EXPECT_FALSE(logo.showsWordmark());
  // 200 by 100 scaled to a height of 40 is 40 * 200 / 100 = 80 wide.
  EXPECT_EQ(logo.sizeHint(), QSize(80, 40));
  EXPECT_EQ(logo.accessibleName(), QStringLiteral("Tessaro Ambio"));
  const QImage image = uitest::grab(logo, logo.sizeHint());
  // The last pixel of the 80 by 40 image: red here means the picture reaches the far corner.
  EXPECT_TRUE(uitest::colorNear(image.pixelColor(79, 39), Qt::red));
}

TEST(About, ShowsTheNameVersionAndCreditsInFront) {
  About::show();
  AboutPanel* panel = About::panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->applicationName(), QStringLiteral("Tessaro Ambio"));
  EXPECT_FALSE(panel->credits().isEmpty());
  EXPECT_FALSE(BundleInfo::version().isEmpty());
  About::show();  // a second call reuses the same panel
  EXPECT_EQ(About::panel(), panel);
  delete panel;
}
