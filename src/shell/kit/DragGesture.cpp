/*
 * Interprets one control's mouse events as a drag, keeping the press position and the starting
 * value. On a change the control calls origin with its current value and computes from the result
 * and dy. That call also marks the drag as under way: without it the distance threshold stays
 * active and dragging() stays false.
 */
#include "shell/kit/DragGesture.h"

#include <QMouseEvent>
#include <cmath>

namespace ambio {

bool DragGesture::fine(Qt::KeyboardModifiers modifiers) {
  return modifiers & (Qt::AltModifier | Qt::ShiftModifier);
}

DragGesture::Step DragGesture::handle(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress: {
      const auto& mouse = static_cast<const QMouseEvent&>(event);
      if (mouse.button() != Qt::LeftButton) return {};
      // Every press begins afresh, whatever an earlier drag left behind.
      pressed_ = true;
      pressPos_ = mouse.position();
      origin_.reset();
      if (minimumDistance_ > 0) return {};
      return {Action::change, 0, fine(mouse.modifiers())};
    }
    case QEvent::MouseMove: {
      if (!pressed_) return {};
      const auto& mouse = static_cast<const QMouseEvent&>(event);
      const QPointF delta = mouse.position() - pressPos_;
      // At a threshold of 3, a move of (2, 2) is 2.83 long and ignored; once origin_ is set,
      // moving back near the press still counts.
      if (!origin_ && std::hypot(delta.x(), delta.y()) < minimumDistance_) return {};
      return {Action::change, delta.y(), fine(mouse.modifiers())};
    }
    case QEvent::MouseButtonRelease:
      if (static_cast<const QMouseEvent&>(event).button() != Qt::LeftButton) return {};
      return end();
    case QEvent::MouseButtonDblClick:
      if (static_cast<const QMouseEvent&>(event).button() != Qt::LeftButton) return {};
      // The second press of a double click does not drag; its release ends nothing.
      pressed_ = false;
      origin_.reset();
      return {Action::reset};
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
      return end();
    default:
      return {};
  }
}

DragGesture::Step DragGesture::end() {
  // A press released below the threshold still reports end; a hide with no drag pending reports
  // nothing.
  if (!pressed_ && !origin_) return {};
  pressed_ = false;
  origin_.reset();
  return {Action::end};
}

double DragGesture::origin(double current) {
  // Later calls ignore current, so the control can pass its live value without the displacement
  // adding up.
  if (!origin_) origin_ = current;
  return *origin_;
}

}  // namespace ambio
