/*
 * Turns canvas size and time into positions: form() supplies the vertical margins that frame()
 * takes off before fitting 1.1 m into the smaller side left.
 */
#include "wizard/charts/ListeningZoneGeometry.h"

#include <algorithm>
#include <cmath>

namespace ambio::ListeningZoneGeometry {

Form form(bool compact) {
  if (compact) return {24, 10, 9, 8, 11, 9, 9, 8, false, false};
  return {34, 26, 13, 9, 14, 12, 11, 10, true, true};
}

Frame frame(double width, double height, bool compact) {
  const Form f = form(compact);
  const double inner = height - f.top - f.bottom;
  const double scale = std::min(width - 20, inner) / 1.1;
  const double cy = f.top + inner / 2;
  return {scale, width / 2, cy, cy - 0.55 * scale};
}

Pulse pulse(double t, double dotRadius) {
  // fmod keeps the sign of t, so a negative phase is moved up by one: -0.35 s gives -0.25, then
  // 0.75.
  double phase = std::fmod(t, pulsePeriod) / pulsePeriod;
  if (phase < 0) phase += 1;
  return {dotRadius * (1 + pulseGrowth * phase), 0.7 * (1 - phase)};
}

QRectF pulseArea(QPointF centre, double dotRadius) {
  const double reach = dotRadius * (1 + pulseGrowth) + pulseStroke / 2 + 1;
  return {centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach};
}

}  // namespace ambio::ListeningZoneGeometry
