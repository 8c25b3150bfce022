/*
 * Draws a push button's whole face from a small style value and sizes it to its content. The style
 * picks the colours and paints the background, and the button adds the symbol and text on top.
 * Size hint and painting add up the same symbol, gap and text widths, so a change to one must be
 * made in both.
 */
#include "shell/kit/ProButtonStyle.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "shell/kit/Icons.h"
#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

QColor ProButtonStyle::labelColor() const {
  if (prominent) return Qt::black;
  return tint ? *tint : Theme::text;
}

// A prominent button is filled with the full tint or accent, which is why its label is black;
// otherwise a tint is laid on at 16 %.
QColor ProButtonStyle::fillColor() const {
  if (prominent) return tint ? *tint : Theme::accent;
  return tint ? Theme::withOpacity(*tint, 0.16) : Theme::raised;
}

QColor ProButtonStyle::outlineColor() const {
  return tint ? Theme::withOpacity(*tint, 0.5) : Theme::stroke;
}

QFont ProButtonStyle::labelFont() { return Theme::systemFont(11, Theme::Weight::semibold); }

void ProButtonStyle::paintBackground(QPainter& painter, const QRectF& rect) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  Paint::fillContinuous(painter, rect, cornerRadius, fillColor());
  Paint::outlineContinuous(painter, rect, cornerRadius, outlineColor());
  painter.restore();
}

ProButton::ProButton(const QString& text, ProButtonStyle style, QWidget* parent)
    : QPushButton(text, parent), style_(std::move(style)) {
  setFont(ProButtonStyle::labelFont());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  // Inside a QDialog, Qt would otherwise let a focused button take over Return from the default
  // button.
  setAutoDefault(false);
}

void ProButton::setButtonStyle(ProButtonStyle style) {
  style_ = std::move(style);
  // Padding and font are the same for each style, so a repaint is enough and the size hint stays
  // valid.
  update();
}

void ProButton::setSymbol(const QString& name) {
  symbol_ = name;
  updateGeometry();
  update();
}

QSize ProButton::sizeHint() const {
  const QFontMetricsF fm(font());
  double w = fm.horizontalAdvance(text());
  if (!symbol_.isEmpty()) {
    // The gap counts only between a symbol and a text: a 12-wide symbol and a 40-wide text give 12
    // + 5 + 40 = 57, or 77 with the padding.
    w += Icons::boxForFont(font().pixelSize()) + (text().isEmpty() ? 0 : symbolSpacing);
  }
  const double h = fm.height();
  return QSize(static_cast<int>(std::ceil(w + 2 * ProButtonStyle::padX)),
               static_cast<int>(std::ceil(h + 2 * ProButtonStyle::padY)));
}

void ProButton::paintFace(QPainter& p) {
  const QRectF box(rect());
  style_.paintBackground(p, box);
  const QFontMetricsF fm(font());
  const double symbolSide = symbol_.isEmpty() ? 0 : Icons::boxForFont(font().pixelSize());
  const double gap = symbol_.isEmpty() || text().isEmpty() ? 0 : symbolSpacing;
  const double contentW = symbolSide + gap + fm.horizontalAdvance(text());
  // Symbol and text are centred as one group: 57 of content in a 100-wide box starts at 50 − 28.5
  // = 21.5.
  double x = box.center().x() - contentW / 2;
  const QColor color = style_.labelColor();
  if (!symbol_.isEmpty()) {
    Icons::paint(p, symbol_, QRectF(x, box.center().y() - symbolSide / 2, symbolSide, symbolSide),
                 color);
    x += symbolSide + gap;
  }
  p.setFont(font());
  p.setPen(color);
  p.drawText(QRectF(x, 0, box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
             text());
}

void ProButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isDown()) {
    paintFace(p);
    return;
  }
  // Pressed: the label, fill and outline fade together, as one layer.
  const double dpr = devicePixelRatioF();
  QImage layer(size() * dpr, QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(dpr);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    paintFace(lp);
  }
  // Fading each part separately would let the fill show through the label, and two layers at 0.7
  // would cover 1 − 0.3 × 0.3 = 0.91 where they overlap.
  p.setOpacity(ProButtonStyle::pressedOpacity);
  p.drawImage(0, 0, layer);
}

}  // namespace ambio
