#pragma once
// The relative vertical drag of the console's value controls (the fader and the number field),
// written once: a press begins it, each move reports the displacement since the press and
// whether the fine modifier is held, a double click resets, and it ends on the release or when
// the control can no longer get the release (its window loses activation, or it is hidden).
// Every press begins a new drag. The control keeps the value at the drag's start here and does
// its own arithmetic.
#include <QPointF>
#include <QtCore/qnamespace.h>
#include <optional>

class QEvent;

namespace ambio {

class DragGesture {
 public:
  // How far the mouse must move before the drag counts; at 0 the press itself is a change.
  explicit DragGesture(double minimumDistance) : minimumDistance_(minimumDistance) {}

  // Fine adjustment: Alt, or Shift (many window managers take Alt-drag to move windows).
  static bool fine(Qt::KeyboardModifiers modifiers);

  enum class Action { none, change, reset, end };
  struct Step {
    Action action = Action::none;
    double dy = 0;  // points since the press, positive downward (change only)
    bool fine = false;
  };
  // What an event to the control means for the drag. A change is to be followed by
  // origin() and a write; the events it reports as none are the control's own business.
  Step handle(const QEvent& event);

  // The value at the start of the drag, read from `current` at its first change.
  double origin(double current);
  // A drag has changed the value and not ended yet.
  bool dragging() const { return origin_.has_value(); }

 private:
  Step end();

  double minimumDistance_;
  bool pressed_ = false;
  QPointF pressPos_;
  std::optional<double> origin_;
};

}  // namespace ambio
