// The menu-bar item's symbol must read on a light tray panel as well as on a dark one.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "shell/UiTest.h"
#include "shell/app/TraySymbol.h"
#include "shell/kit/Theme.h"

using namespace ambio;

namespace {

double luminance(const QColor& c) {
  const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage onBackground(const QPixmap& symbol, const QColor& background) {
  QImage image(symbol.size(), QImage::Format_ARGB32);
  image.fill(background);
  QPainter p(&image);
  p.drawPixmap(0, 0, symbol);
  return image;
}

// The share of the symbol's pixels (where it covers at least half) that stand out from the
// background by the contrast a small graphic needs (3:1).
double readableShare(const QPixmap& symbol, const QColor& background) {
  const QImage alpha = symbol.toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage shown = onBackground(symbol, background);
  int covered = 0, readable = 0;
  for (int y = 0; y < alpha.height(); ++y)
    for (int x = 0; x < alpha.width(); ++x) {
      if (qAlpha(alpha.pixel(x, y)) < 128) continue;
      ++covered;
      readable += contrast(shown.pixelColor(x, y), background) >= 3.0;
    }
  return covered ? static_cast<double>(readable) / covered : 0;
}

}  // namespace

TEST(TraySymbol, ReadsOnLightAndDarkPanels) {
  const QColor panels[] = {QColor("#ffffff"), QColor("#e8e8e8"), QColor("#c0c0c0"),
                           QColor("#303030"), QColor("#101010"), QColor("#000000")};
  for (const QString& symbol : {QStringLiteral("hifispeaker.2.fill"), QStringLiteral("speaker.slash.fill")}) {
    for (int side : {16, 22, 32}) {
      const QPixmap pm = TraySymbol::pixmap(symbol, side);
      for (const QColor& panel : panels) {
        EXPECT_GE(readableShare(pm, panel), 0.3)
            << symbol.toStdString() << " at " << side << " px on " << panel.name().toStdString();
      }
    }
  }
}

TEST(TraySymbol, LightFillStaysInsideTheOutline) {
  const QPixmap pm = TraySymbol::pixmap(QStringLiteral("hifispeaker.2.fill"), 32);
  const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
  // Nothing touches the pixmap's edge: the outline lies inside it.
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(qAlpha(image.pixel(i, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, i)), 0);
  }
  bool light = false, dark = false;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() < 200) continue;
      light |= uitest::colorNear(c, Theme::text, 4);
      dark |= c.lightness() < 30;
    }
  EXPECT_TRUE(light);
  EXPECT_TRUE(dark);
}

TEST(TraySymbol, PictureOnPanels) {
  // Each symbol at its tray size on four panels, then the same pixels four times larger.
  const QColor panels[] = {QColor("#ececec"), QColor("#9a9a9a"), QColor("#2b2b2b"), QColor("#000000")};
  const int side = 22, zoom = 4, cell = side * zoom + 16;
  QImage sheet(cell * 4, (side + 16) * 2 + cell * 2, QImage::Format_ARGB32);
  QPainter p(&sheet);
  int y = 0;
  for (int scale : {1, zoom}) {
    const int rowHeight = side * scale + 16;
    for (const QString& symbol : {QStringLiteral("hifispeaker.2.fill"), QStringLiteral("speaker.slash.fill")}) {
      for (int i = 0; i < 4; ++i) {
        p.fillRect(QRect(i * cell, y, cell, rowHeight), panels[i]);
        p.drawPixmap(QRect(i * cell + 8, y + 8, side * scale, side * scale), TraySymbol::pixmap(symbol, side));
      }
      y += rowHeight;
    }
  }
  p.end();
  const QString path = uitest::saveArtifact(sheet, QStringLiteral("tray-symbol.png"));
  EXPECT_FALSE(QImage(path).isNull());
}
