/*
 * Paints a coloured glow beneath a widget as a graphics effect, then the widget itself on top.
 */
#include "shell/kit/GlowEffect.h"

#include <QPainter>
#include <cmath>

#include "shell/kit/Paint.h"

namespace ambio {

GlowEffect::GlowEffect(double cornerRadius, double blurRadius, QObject* parent)
    : QGraphicsEffect(parent), cornerRadius_(cornerRadius), blurRadius_(blurRadius) {}

void GlowEffect::setGlowColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  updateBoundingRect();
  update();
}

QRectF GlowEffect::boundingRectFor(const QRectF& rect) const {
  // Qt relies on this rectangle to know the area the effect covers: a blur radius of 10 pads each
  // side by 16, which is 15 plus 1.
  const double pad = std::ceil(blurRadius_ * 1.5) + 1;
  return rect.adjusted(-pad, -pad, pad, pad);
}

void GlowEffect::draw(QPainter* painter) {
  const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
  painter->save();
  Paint::glow(*painter, source, cornerRadius_, color_, blurRadius_);
  painter->restore();
  drawSource(painter);
}

}  // namespace ambio
