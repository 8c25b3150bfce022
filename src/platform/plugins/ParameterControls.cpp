/*
 * Turns a port's range, flags and scale points into what an editor shows. A port is first sorted
 * into a kind of control; slider positions and values then convert both ways through the same
 * linear or logarithmic curve, so the two conversions must change together.
 */
#include "platform/plugins/ParameterControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ambio::platform::parameterControls {

namespace {

bool logarithmicRange(const AudioUnit::ControlPort& port) {
  // A logarithm of the ratio needs a minimum above zero; other ranges fall back to linear.
  return port.logarithmic && port.minimum > 0 && port.maximum > port.minimum;
}

}  // namespace

Kind kindOf(const AudioUnit::ControlPort& port) {
  if (port.output) return Kind::readout;
  if (port.toggled) return Kind::toggle;
  // Tested after output and toggled, which win even when the port has scale points.
  if (port.scalePoints.size() >= 2 && (port.enumeration || port.integer)) return Kind::list;
  return Kind::slider;
}

int sliderPosition(const AudioUnit::ControlPort& port, float value) {
  // Written as a negation so that NaN bounds end here too, as does an empty range, which would
  // divide by zero.
  if (!(port.maximum > port.minimum) || std::isnan(value)) return 0;
  const double clamped = std::clamp(double(value), double(port.minimum), double(port.maximum));
  // On a logarithmic 20 to 20000, 200 gives log 10 / log 1000 = 1/3, so position 333; sliderValue
  // turns that back into about 199.5.
  const double t = logarithmicRange(port) ? std::log(clamped / port.minimum) / std::log(double(port.maximum) / port.minimum)
                                          : (clamped - port.minimum) / (double(port.maximum) - port.minimum);
  return static_cast<int>(std::lround(t * kSliderTicks));
}

float sliderValue(const AudioUnit::ControlPort& port, int position) {
  const double t = std::clamp(position, 0, kSliderTicks) / double(kSliderTicks);
  double value = logarithmicRange(port) ? port.minimum * std::pow(double(port.maximum) / port.minimum, t)
                                        : port.minimum + t * (double(port.maximum) - port.minimum);
  if (port.integer) value = std::round(value);
  return static_cast<float>(std::clamp(value, double(port.minimum), double(std::max(port.minimum, port.maximum))));
}

int listIndex(const AudioUnit::ControlPort& port, float value) {
  // On a tie the earlier point stays: 0.5 between points 0 and 1 gives index 0.
  int best = -1;
  for (int i = 0; i < int(port.scalePoints.size()); ++i)
    if (best < 0 || std::abs(port.scalePoints[i].second - value) < std::abs(port.scalePoints[best].second - value))
      best = i;
  return best;
}

std::string valueText(const AudioUnit::ControlPort& port, float value) {
  for (const auto& [label, point] : port.scalePoints)
    if (point == value) return label;
  char text[32];
  if (port.integer || port.toggled) std::snprintf(text, sizeof text, "%.0f", double(value));
  else if (std::abs(value) < 1 && value != 0) std::snprintf(text, sizeof text, "%.3g", double(value));
  else std::snprintf(text, sizeof text, "%.2f", double(value));
  return text;
}

}  // namespace ambio::platform::parameterControls
