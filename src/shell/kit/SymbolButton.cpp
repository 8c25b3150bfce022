/*
 * Paints one coloured symbol centred in a button of fixed size.
 */
#include "shell/kit/SymbolButton.h"

#include <QPainter>
#include <cmath>

#include "shell/kit/Icons.h"
#include "shell/kit/Theme.h"

namespace ambio {

SymbolButton::SymbolButton(const QString& symbol, double fontPixelSize, int width, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), color_(Theme::text), fontPixelSize_(fontPixelSize), width_(width) {
  setFocusPolicy(Qt::NoFocus);
  // Needs width_ and fontPixelSize_ already set, as sizeHint() reads both. Later symbols are drawn
  // at this same size.
  setFixedSize(sizeHint());
}

void SymbolButton::setSymbol(const QString& symbol, const QColor& color) {
  if (symbol == symbol_ && color == color_) return;
  symbol_ = symbol;
  color_ = color;
  update();
}

QSize SymbolButton::sizeHint() const {
  return {width_, static_cast<int>(std::ceil(Icons::boxForFont(fontPixelSize_)))};
}

void SymbolButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The symbol keeps its unrounded size, so a larger width only adds clickable room at its sides.
  const double s = Icons::boxForFont(fontPixelSize_);
  const QRectF box(rect());
  // Dimming while pressed is the only feedback, as there is no frame.
  p.setOpacity(isDown() ? 0.7 : 1.0);
  Icons::paint(p, symbol_, QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s), color_);
}

}  // namespace ambio
