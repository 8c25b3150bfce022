#include <gtest/gtest.h>

#include <QPainter>

#include "shell/UiTest.h"
#include "shell/kit/LevelMeter.h"

using namespace ambio;
using uitest::colorNear;

namespace {

// Rows clear of the scale lines (every 24 px of a 120-px meter).
bool filledAt(const QImage& image, int x, int y) { return !colorNear(image.pixelColor(x, y), Theme::well, 4); }

}  // namespace

TEST(VMeter, FillsLinearlyFromMinusSixtyToZero) {
  struct Case {
    double db;
    int filledRows;  // of 120, from the bottom
  } cases[] = {{-200, 0}, {-60, 0}, {-30, 60}, {-12, 96}, {0, 120}, {6, 120}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.db);
    VMeter meter(c.db, 8);
    const QImage image = uitest::grab(meter, {8, 120});
    for (int y : {118, 100, 85, 62, 57, 40, 30, 12, 3}) {
      if (y % 24 == 0) continue;
      EXPECT_EQ(filledAt(image, 4, y), 120 - y <= c.filledRows) << "row " << y;
    }
  }
}

TEST(VMeter, GradientIsFixedToHeightAndScaleLinesCrossIt) {
  VMeter meter(0, 8);
  const QImage image = uitest::grab(meter, {8, 120});
  EXPECT_TRUE(colorNear(image.pixelColor(4, 110), Theme::ok));
  EXPECT_TRUE(colorNear(image.pixelColor(4, 2), Theme::danger, 8));
  const QColor amber = image.pixelColor(4, static_cast<int>(120 * (1 - 0.82)));
  EXPECT_TRUE(colorNear(amber, Theme::warn, 8));
  // A scale line at -24 dB (two fifths down): black at 0.55 over the green.
  EXPECT_TRUE(colorNear(image.pixelColor(4, 48),
                        uitest::over(QColor::fromRgbF(0, 0, 0, 0.55f), Theme::ok), 6));
  uitest::saveArtifact(image, QStringLiteral("vmeter-full.png"));
}

TEST(HMeter, FillsFromTheLeadingEdgeWithoutScaleLines) {
  HMeter meter(-30);
  const QImage image = uitest::grab(meter, {200, 8});
  EXPECT_TRUE(colorNear(image.pixelColor(40, 4), Theme::ok));
  EXPECT_TRUE(colorNear(image.pixelColor(98, 4), Theme::ok));
  EXPECT_TRUE(colorNear(image.pixelColor(102, 4), Theme::well));
  EXPECT_TRUE(colorNear(image.pixelColor(160, 4), Theme::well));
  meter.setDb(-200);
  const QImage empty = uitest::grab(meter, {200, 8});
  EXPECT_TRUE(colorNear(empty.pixelColor(4, 4), Theme::well));
}

// A meter on a strip draws its track, gradient and lines once per size and copies them at each
// level: whatever the level and after a resize, it shows what drawing it in one go shows.
TEST(VMeter, KeptLayersShowWhatDrawingInOneGoShows) {
  VMeter meter(-200, 6);
  meter.setBackdrop(Theme::panel);
  for (const QSize size : {QSize(6, 170), QSize(6, 247)}) {
    for (const double db : {-200.0, -59.9, -37.3, -24.0, -12.55, -0.2, 3.0}) {
      SCOPED_TRACE(QStringLiteral("%1 px, %2 dB").arg(size.height()).arg(db).toStdString());
      meter.setDb(db);
      const QImage kept = uitest::grab(meter, size);
      QImage drawn(size, QImage::Format_ARGB32);
      drawn.fill(Theme::panel);
      QPainter p(&drawn);
      MeterPaint::paint(p, QRectF(QPointF(0, 0), QSizeF(size)), db, true, true);
      p.end();
      int worst = 0;
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
          const QColor a = kept.pixelColor(x, y), b = drawn.pixelColor(x, y);
          worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                            std::abs(a.blue() - b.blue())});
        }
      EXPECT_LE(worst, 2);
    }
  }
}
