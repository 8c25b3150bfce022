#pragma once
// The geometry of the listening-zone plan: scale and centre of the 1.1 m square around the
// listener's head, where a point in metres lands on the canvas, and the pulse of the current
// point.
#include <QPointF>
#include <QRectF>

namespace ambio::ListeningZoneGeometry {

struct Form {
  double top;
  double bottom;
  double dotRadius;
  double captionPx;
  double captionAbove;  // front caption above the grid's top end
  double currentNumberPx;
  double pendingNumberPx;
  double checkPx;
  bool gridCaption;
  bool heightMarks;
};
Form form(bool compact);

struct Frame {
  double scale;  // points per metre
  double cx;
  double cy;
  double gridTop;  // T: the grid's top end
  // A point at (x right, y front) metres.
  QPointF at(double x, double y) const { return {cx + x * scale, cy - y * scale}; }
};
Frame frame(double width, double height, bool compact);

inline constexpr double pulsePeriod = 1.4;
inline constexpr double pulseGrowth = 1.6;
inline constexpr double pulseStroke = 2;
struct Pulse {
  double radius;
  double opacity;
};
// The ring around the current dot at t seconds: it grows from r to 2.6 r while fading from 0.7.
Pulse pulse(double t, double dotRadius);
// The square every ring of a pulse around a dot at `centre` stays within, its stroke and its
// smoothed edge included.
QRectF pulseArea(QPointF centre, double dotRadius);

}  // namespace ambio::ListeningZoneGeometry
