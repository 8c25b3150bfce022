/*
 * Measures and paints a coloured dot followed by text inside a capsule. sizeHint() and
 * paintEvent() build on the same constants and font, so a change to the spacing in one must be
 * matched in the other or the text gets cut.
 */
#include "shell/kit/StatusPill.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

StatusPill::StatusPill(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
  setFont(Theme::systemFont(11, Theme::Weight::medium));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusPill::setStatus(const QString& text, const QColor& color) {
  if (text == text_ && color == color_) return;
  // Only the text affects the size; a new colour needs just a repaint.
  const bool resized = text != text_;
  text_ = text;
  color_ = color;
  if (resized) updateGeometry();
  update();
}

QSize StatusPill::sizeHint() const {
  const QFontMetricsF fm(font());
  // A 50 px text gives 7 + 6 + 50 + 20 = 83 px.
  const double w = dotSide + spacing + fm.horizontalAdvance(text_) + 2 * padX;
  const double h = std::max(dotSide, fm.height()) + 2 * padY;
  return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

void StatusPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  p.fillPath(Paint::capsule(box), Theme::raised);
  Paint::outlineCapsule(p, box, Theme::stroke);

  const QRectF dot(padX, box.center().y() - dotSide / 2, dotSide, dotSide);
  // Drawn before the dot, which then covers its middle.
  Paint::glow(p, dot, dotSide / 2, Theme::withOpacity(color_, 0.8), 3);
  p.setPen(Qt::NoPen);
  p.setBrush(color_);
  p.drawEllipse(dot);

  p.setFont(font());
  p.setPen(Theme::text);
  // At 83 px wide the dot ends at 17 and the text starts at 23, leaving 83 - 17 - 6 - 10 = 50 px,
  // just what sizeHint() allowed.
  const QRectF textBox(dot.right() + spacing, 0, box.width() - dot.right() - spacing - padX,
                       box.height());
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

}  // namespace ambio
