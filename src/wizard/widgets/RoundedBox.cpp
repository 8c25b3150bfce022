/*
 * Paints a rounded background behind its child widgets and repaints when the colours change.
 */
#include "wizard/widgets/RoundedBox.h"

#include <QPainter>

#include "shell/kit/Paint.h"

namespace ambio {

RoundedBox::RoundedBox(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

void RoundedBox::setLook(const QColor& fill, const QColor& outline) {
  // Setting the same look again returns before update(), so callers may do it freely.
  if (fill == fill_ && outline == outline_) return;
  fill_ = fill;
  outline_ = outline;
  update();
}

void RoundedBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  Paint::fillContinuous(p, QRectF(rect()), radius_, fill_);
  // Drawn after the fill, which would otherwise cover it.
  if (outline_.alpha() > 0) Paint::outlineContinuous(p, QRectF(rect()), radius_, outline_, 1);
}

}  // namespace ambio
