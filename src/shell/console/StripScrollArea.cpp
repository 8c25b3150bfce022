#include "shell/console/StripScrollArea.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdlib>

namespace ambio {

StripScrollArea::StripScrollArea(QWidget* parent) : QScrollArea(parent) {}

void StripScrollArea::wheelEvent(QWheelEvent* event) {
  const QPoint angle = event->angleDelta();
  if (std::abs(angle.y()) <= std::abs(angle.x())) {
    QScrollArea::wheelEvent(event);
    return;
  }
  // The vertical turn handed to the horizontal bar: down (or towards the user) goes right.
  QWheelEvent sideways(event->position(), event->globalPosition(), event->pixelDelta().transposed(),
                       angle.transposed(), event->buttons(), event->modifiers(), event->phase(),
                       event->inverted(), event->source());
  QApplication::sendEvent(horizontalScrollBar(), &sideways);
  event->setAccepted(sideways.isAccepted());
}

}  // namespace ambio
