/*
 * Draws a rounded panel background and wraps a widget in it, with the padding held as the panel's
 * contents margins.
 */
#include "shell/kit/PanelStyle.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

void PanelStyle::paint(QPainter& painter, const QRectF& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  Paint::fillContinuous(painter, rect, cornerRadius, Theme::panel);
  Paint::outlineContinuous(painter, rect, cornerRadius, Theme::stroke);
  painter.restore();
}

Panel::Panel(double padding, QWidget* parent) : QWidget(parent), style_{padding} {
  // Margins are whole pixels: a padding of 12.5 gives 13, while padding() still returns 12.5.
  const int m = static_cast<int>(std::lround(padding));
  setContentsMargins(m, m, m, m);
}

void Panel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PanelStyle::paint(p, QRectF(rect()));
}

Panel* panel(QWidget* content, double padding, QWidget* parent) {
  auto* box = new Panel(padding, parent);
  auto* layout = new QVBoxLayout(box);
  // The layout already works inside the panel's margins; its own would add to the padding.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(content);
  return box;
}

}  // namespace ambio
