/*
 * Paints one symbol over the whole of a fixed square widget.
 */
#include "shell/kit/SymbolView.h"

#include <QPainter>
#include <cmath>

#include "shell/kit/Icons.h"

namespace ambio {

SymbolView::SymbolView(const QString& name, double fontPixelSize, const QColor& color,
                       QWidget* parent)
    : QWidget(parent), name_(name), color_(color) {
  // Rounded up to whole pixels, so a box of 13.2 gives a 14 px side. The font size is not kept: a
  // new name or colour is drawn at the same size.
  const int side = static_cast<int>(std::ceil(Icons::boxForFont(fontPixelSize)));
  setFixedSize(side, side);
}

void SymbolView::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void SymbolView::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  update();
}

void SymbolView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Icons::paint(p, name_, QRectF(rect()), color_);
}

}  // namespace ambio
