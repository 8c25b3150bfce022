/*
 * Paints a track and, over it, a capsule as long as the stored fraction of the width.
 */
#include "wizard/widgets/ProgressLine.h"

#include <QPainter>
#include <algorithm>

#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

ProgressLine::ProgressLine(const QColor& tint, QWidget* parent) : QWidget(parent), tint_(tint) {
  setFixedHeight(6);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressLine::setValue(double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  // Compared after clamping, so 1.2 followed by 1.5 stays at 1 and repaints once.
  if (fraction == value_) return;
  value_ = fraction;
  update();
}

void ProgressLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, 1, width(), 4);
  p.fillPath(Paint::capsule(track), Theme::raised);
  // At least 4 wide, a full round cap: 1% of 200 would be 2.
  if (value_ > 0) p.fillPath(Paint::capsule(QRectF(0, 1, std::max(4.0, track.width() * value_), 4)), tint_);
}

}  // namespace ambio
