/*
 * Draws a checkable button as a capsule with a knob at one end; QAbstractButton holds the state
 * and flips it on a click.
 */
#include "shell/kit/ToggleSwitch.h"

#include <QPainter>

#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

ToggleSwitch::ToggleSwitch(Size size, QWidget* parent) : QAbstractButton(parent), size_(size) {
  // Without this, isChecked() would stay false and the knob would never move.
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const { return size_ == Size::mini ? QSize(26, 15) : QSize(38, 22); }

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(rect());
  const bool on = isChecked();
  QColor fill = on ? Theme::accent : Theme::raised;
  // Disabling fades only the track's fill.
  if (!isEnabled()) fill = Theme::withOpacity(fill, 0.5);
  p.fillPath(Paint::capsule(track), fill);
  Paint::outlineCapsule(p, track, on ? Theme::withOpacity(Theme::accent, 0.5) : Theme::strokeStrong);
  const double inset = 2;
  const double knob = track.height() - 2 * inset;
  // The regular size has a knob of 22 - 4 = 18 px, at x = 2 when off and 38 - 2 - 18 = 18 when on.
  const double x = on ? track.right() - inset - knob : track.left() + inset;
  p.setPen(Qt::NoPen);
  p.setBrush(on ? QColor(Qt::white) : Theme::text);
  p.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}

}  // namespace ambio
