#pragma once
// Numbers as the calibration's sentences write them.
#include <QString>
#include <cmath>

#include "platform/text/Format.h"

namespace ambio {

// A value as a whole number, truncated toward zero; never converted to an integer type, since a
// ratio read from silence need not be finite ("?", "∞", "−∞").
inline QString wholeNumberText(double value) {
  if (std::isnan(value)) return QStringLiteral("?");
  if (std::isinf(value)) return value > 0 ? QString::fromUtf8("∞") : QString::fromUtf8("−∞");
  const double whole = std::trunc(value);
  return platform::format("%.0f", whole == 0 ? 0.0 : whole);
}

}  // namespace ambio
