#pragma once
// The vertical fader of the console. Dragging is relative (only the displacement since the
// press counts), snaps to `step` and clamps to the range; Alt or Shift slows it five times; a
// double click writes the default unchanged. It fills the space its parent gives it. A value
// beyond the range draws the cap at that end of the track.
#include <QColor>
#include <QImage>
#include <QWidget>
#include <utility>

#include "shell/kit/Binding.h"
#include "shell/kit/DragGesture.h"

class QPainter;

namespace ambio {

class VFader : public QWidget {
  Q_OBJECT
 public:
  VFader(Binding<double> value, double lower, double upper, double defaultValue,
         const QColor& color, double step, QWidget* parent = nullptr);

  double value() const { return value_.get(); }
  bool dragging() const { return gesture_.dragging(); }

  // Geometry, in widget coordinates (y downward), for drawing and for tests.
  static constexpr double inset = 7;  // half the cap's height
  double travel() const { return height() - 2 * inset; }
  double capCentreY() const;
  // Top and bottom of the fill bar (equal when the value sits on the default).
  std::pair<double, double> fillSpanY() const;

  QSize sizeHint() const override { return {44, 200}; }
  QSize minimumSizeHint() const override { return {30, 16}; }

 protected:
  bool event(QEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void paintScaleAndTrack(QPainter& p) const;
  double shownFraction() const;
  double yForFraction(double f) const { return height() - inset - f * travel(); }

  Binding<double> value_;
  double lower_, upper_, default_, step_;
  QColor color_;
  DragGesture gesture_{0};  // a press alone is a change with no displacement
  QImage trackLayer_;       // the scale and the track at the widget's size
};

}  // namespace ambio
