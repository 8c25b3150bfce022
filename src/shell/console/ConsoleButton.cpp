/*
 * Paints its owner's Face as fill, outline and centred text, and passes the face's glow colour on
 * to an optional graphics effect.
 */
#include "shell/console/ConsoleButton.h"

#include <QPainter>

#include "shell/kit/GlowEffect.h"
#include "shell/kit/Paint.h"

namespace ambio {

ConsoleButton::ConsoleButton(QSize size, double radius, const QFont& font, double glowBlur,
                             QWidget* parent)
    : QAbstractButton(parent), size_(size), radius_(radius) {
  setFixedSize(size);
  setFont(font);
  setFocusPolicy(Qt::NoFocus);
  // With a blur of 0 there is no effect, and setFace then ignores the face's glow.
  if (glowBlur > 0) {
    glow_ = new GlowEffect(radius, glowBlur, this);
    setGraphicsEffect(glow_);
  }
}

void ConsoleButton::setFace(const Face& face) {
  if (face == face_) return;
  face_ = face;
  // Keeps QAbstractButton's own text equal to the painted one.
  setText(face.text);
  if (glow_) glow_->setGlowColor(face.glow);
  update();
}

void ConsoleButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  Paint::fillContinuous(p, box, radius_, face_.fill);
  Paint::outlineContinuous(p, box, radius_, face_.outline);
  p.setFont(font());
  p.setPen(face_.ink);
  p.drawText(box, Qt::AlignCenter, face_.text);
}

}  // namespace ambio
