/*
 * Turns drag distances into control values and values into fractions, with no state kept between
 * calls.
 */
#include "shell/kit/ConsoleMath.h"

#include <algorithm>
#include <cmath>

#include "platform/text/Format.h"

namespace ambio::ConsoleMath {

double snap(double value, double step) { return platform::roundHalfAway(value, step); }

double faderValue(double dragStart, double lower, double upper, double dy, double travel,
                  double factor, double step) {
  // Downward dy is positive, hence the subtraction: from -30 in -60 to 0, 50 points up over a
  // travel of 200 gives -15, or -27 at factor 0.2.
  const double raw = dragStart - (upper - lower) * (dy / std::max(1.0, travel)) * factor;
  // Clamping comes last because snapping can round past a limit.
  return std::clamp(snap(raw, step), lower, upper);
}

double scrubValue(double dragStart, double lower, double upper, double dy, double sensitivity,
                  double factor, double step) {
  const double raw = dragStart - dy * sensitivity * factor;
  return std::clamp(snap(raw, step), lower, upper);
}

double fraction(double value, double lower, double upper) {
  return (value - lower) / (upper - lower);
}

double meterFraction(double db) { return std::clamp((db + 60.0) / 60.0, 0.0, 1.0); }

}  // namespace ambio::ConsoleMath
