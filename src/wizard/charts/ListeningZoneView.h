#pragma once
// The plan, seen from above, of the area around the listener's head where the measurement
// microphone goes: a 10 cm grid, the head facing the front, one numbered dot per point
// (pending, current with a pulsing ring, or done). Compact inside other panels, full on the
// position step. It calls nothing; its user sets the inputs.
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "calibration/microphone/MicPattern.h"

namespace ambio {

class ListeningZoneView : public QWidget {
  Q_OBJECT
 public:
  // Seconds since 1 January 2001 00:00 UTC; the pulse's phase follows it, so every plan on
  // screen pulses in step.
  using Clock = std::function<double()>;
  static double systemClock();

  explicit ListeningZoneView(bool compact, QWidget* parent = nullptr);

  void setPoints(std::vector<MicPattern::Point> points);
  void setCurrent(std::optional<int> id);
  void setDone(std::set<int> ids);
  void setClock(Clock clock);

  const std::vector<MicPattern::Point>& points() const { return points_; }
  std::optional<int> current() const { return current_; }
  bool compact() const { return compact_; }
  // The animation runs only while a point is current and the plan is visible.
  bool animating() const { return timer_.isActive(); }
  // What a frame of the animation repaints: the current dot's pulse, empty when nothing pulses.
  QRect pulseArea() const;

  // "Plano de la zona de escucha con <n> puntos de medición".
  static QString accessibleText(std::size_t count);
  // The whole plan at t seconds of the clock.
  void draw(QPainter& painter, double width, double height, double t) const;

  static constexpr int frameIntervalMs = 33;  // at most 30 frames a second

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void updateTimer();
  void updatePulse();

  bool compact_;
  std::vector<MicPattern::Point> points_;
  std::optional<int> current_;
  std::set<int> done_;
  Clock clock_ = &ListeningZoneView::systemClock;
  QTimer timer_;
};

}  // namespace ambio
