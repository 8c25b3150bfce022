/*
 * Draws a faint ring with a brighter arc that a timer moves on by one step, running between the
 * show and hide events.
 */
#include "shell/kit/Spinner.h"

#include <QPainter>

#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

namespace {
constexpr int kSteps = 12;
}

Spinner::Spinner(Size size, QWidget* parent) : QWidget(parent), side_(static_cast<int>(size)) {
  setFixedSize(side_, side_);
  // Whole milliseconds: 1000 / 12 gives 83, so a turn takes 996 ms.
  timer_.setInterval(1000 / kSteps);
  connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % kSteps;
    update();
  });
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double width = side_ / 8.0;
  const QRectF box = QRectF(rect()).adjusted(width, width, -width, -width);
  QPen track = Paint::pen(Theme::stroke, width);
  p.setPen(track);
  p.drawEllipse(box);
  QPen arc = Paint::pen(Theme::dim, width);
  arc.setCapStyle(Qt::RoundCap);
  p.setPen(arc);
  // Qt counts sixteenths of a degree anticlockwise from three o'clock. Step 0 starts at the top,
  // step 3 at 90 - 90 = 0, and the negative span runs clockwise.
  p.drawArc(box, (90 - step_ * 360 / kSteps) * 16, -100 * 16);
}

}  // namespace ambio
