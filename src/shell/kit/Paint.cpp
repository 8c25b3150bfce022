/*
 * Builds rounded outlines and pens, and paints fills, strokes and blurred glows with them. An
 * outline is a stroke along a path inset by half its width. A glow goes through a cache: on a miss
 * the shape is drawn as an alpha mask, blurred and turned into a coloured sprite, which later
 * calls with the same measurements reuse.
 */
#include "shell/kit/Paint.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace ambio::Paint {

namespace {

// A continuous corner starts 1.28 radii from the corner and bends harder near its apex; the
// control points are placed so that the apex lies where a circular corner's would.
constexpr double kCornerReach = 1.28;
// With radius 10 the reach is 12.8 and the control offset about 3.55, so the curve's midpoint lies
// (12.8 + 3 × 3.55) / 8 ≈ 2.93 from each edge, as on a circle: 10 × (1 − 0.7071) ≈ 2.93.
constexpr double kControlFraction = 0.277;

}  // namespace

QPainterPath continuousRect(const QRectF& rect, double radius) {
  QPainterPath path;
  // Half the shorter side is the limit, so neighbouring corners can't overlap: a 40 × 20 box with
  // radius 10 gets a reach of 10, not 12.8.
  const double reach = std::min(radius * kCornerReach, std::min(rect.width(), rect.height()) / 2);
  if (reach <= 0) {
    path.addRect(rect);
    return path;
  }
  const double c = reach * kControlFraction;
  const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
  path.moveTo(l + reach, t);
  path.lineTo(r - reach, t);
  path.cubicTo(r - c, t, r, t + c, r, t + reach);
  path.lineTo(r, b - reach);
  path.cubicTo(r, b - c, r - c, b, r - reach, b);
  path.lineTo(l + reach, b);
  path.cubicTo(l + c, b, l, b - c, l, b - reach);
  path.lineTo(l, t + reach);
  path.cubicTo(l, t + c, l + c, t, l + reach, t);
  path.closeSubpath();
  return path;
}

QPainterPath capsule(const QRectF& rect) {
  QPainterPath path;
  const double radius = std::min(rect.width(), rect.height()) / 2;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

QPen pen(const QColor& color, double widthPt) {
  QPen p(color, widthPt, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  return p;
}

QPen dashedPen(const QColor& color, double widthPt, const QList<double>& dashesPt) {
  QPen p = pen(color, widthPt);
  QList<qreal> pattern;
  const double unit = widthPt > 0 ? widthPt : 1.0;
  // With a 2-point pen, {4, 2} in points becomes {2, 1}.
  for (double d : dashesPt) pattern.append(d / unit);
  // Qt expects dashes and gaps in pairs, so an unpaired last dash gets a gap of its own length:
  // {3} becomes {3, 3}.
  if (pattern.size() % 2 == 1) pattern.append(pattern.back());
  p.setDashPattern(pattern);
  return p;
}

QRectF strokeRect(const QRectF& rect, double widthPt) {
  const double h = widthPt / 2;
  return rect.adjusted(h, h, -h, -h);
}

void fillContinuous(QPainter& painter, const QRectF& rect, double radius, const QColor& fill) {
  painter.fillPath(continuousRect(rect, radius), fill);
}

void outlineContinuous(QPainter& painter, const QRectF& rect, double radius, const QColor& color,
                       double widthPt) {
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(pen(color, widthPt));
  // The path runs half a width inside the rectangle, so the radius shrinks by as much, and stops
  // at 0, to keep the stroke's outer edge close to the requested corner.
  painter.drawPath(continuousRect(strokeRect(rect, widthPt), std::max(0.0, radius - widthPt / 2)));
  painter.restore();
}

void outlineCapsule(QPainter& painter, const QRectF& rect, const QColor& color, double widthPt) {
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(pen(color, widthPt));
  painter.drawPath(capsule(strokeRect(rect, widthPt)));
  painter.restore();
}

namespace {

// Separable Gaussian blur of an 8-bit alpha image, in place.
void blurAlpha(QImage& image, double sigma) {
  if (sigma <= 0.1) return;
  // Three standard deviations each side hold nearly all of the curve: sigma 2 gives a radius of 6
  // and 13 weights.
  const int radius = static_cast<int>(std::ceil(sigma * 3));
  std::vector<float> kernel(2 * radius + 1);
  float sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    kernel[i + radius] = std::exp(-(i * i) / (2.0f * float(sigma * sigma)));
    sum += kernel[i + radius];
  }
  // Weights that sum to 1 keep a fully opaque interior at 255.
  for (float& k : kernel) k /= sum;
  const int w = image.width(), h = image.height();
  // Holds the horizontal pass as floats, so the vertical pass reads values that are neither
  // rounded nor already overwritten.
  std::vector<float> tmp(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uchar* row = image.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      float acc = 0;
      for (int k = -radius; k <= radius; ++k) {
        const int xx = x + k;
        if (xx >= 0 && xx < w) acc += kernel[k + radius] * row[xx];
      }
      tmp[static_cast<size_t>(y) * w + x] = acc;
    }
  }
  for (int y = 0; y < h; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < w; ++x) {
      float acc = 0;
      for (int k = -radius; k <= radius; ++k) {
        const int yy = y + k;
        if (yy >= 0 && yy < h) acc += kernel[k + radius] * tmp[static_cast<size_t>(yy) * w + x];
      }
      row[x] = static_cast<uchar>(std::clamp(std::lround(acc), 0L, 255L));
    }
  }
}

QImage makeGlowSprite(QSizeF size, double cornerRadius, const QColor& color, double blurRadius,
                      double dpr, double pad) {
  const QSize pixels((size.width() + 2 * pad) * dpr + 0.5, (size.height() + 2 * pad) * dpr + 0.5);
  QImage alpha(pixels, QImage::Format_Alpha8);
  alpha.fill(0);
  {
    QPainter p(&alpha);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(dpr, dpr);
    p.fillPath(continuousRect(QRectF(QPointF(pad, pad), size), cornerRadius), Qt::black);
  }
  // A blur radius reads as roughly two standard deviations of the spread.
  blurAlpha(alpha, blurRadius / 2 * dpr);
  QImage sprite(pixels, QImage::Format_ARGB32_Premultiplied);
  sprite.fill(color);
  {
    QPainter p(&sprite);
    // Scales the flat colour by the mask's alpha, on top of any alpha the colour has itself.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, alpha);
  }
  // Set last: while the ratio is still 1, the mask lands on the sprite pixel for pixel.
  sprite.setDevicePixelRatio(dpr);
  return sprite;
}

}  // namespace

void glow(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color,
          double blurRadius, QPointF offset) {
  if (color.alpha() == 0 || rect.isEmpty()) return;
  static QHash<QString, QImage> cache;
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // The blur reaches three sigmas of half the blur radius, that is 1.5 radii: a blur of 6 reaches
  // 9 points and gets a pad of 10.
  const double pad = std::ceil(blurRadius * 1.5) + 1;
  // The offset only moves the finished sprite and the pad follows from the blur, so neither is in
  // the key.
  const QString key = QStringLiteral("%1x%2 r%3 b%4 c%5 d%6")
                          .arg(rect.width())
                          .arg(rect.height())
                          .arg(cornerRadius)
                          .arg(blurRadius)
                          .arg(color.rgba(), 0, 16)
                          .arg(dpr);
  auto it = cache.find(key);
  if (it == cache.end()) {
    if (cache.size() > 512) cache.clear();
    it = cache.insert(key, makeGlowSprite(rect.size(), cornerRadius, color, blurRadius, dpr, pad));
  }
  painter.drawImage(rect.topLeft() + offset - QPointF(pad, pad), *it);
}

}  // namespace ambio::Paint
