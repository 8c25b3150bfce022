#pragma once
// Computed calibration values are rounded half away from zero: trims to 0.5 dB, deviations and
// delays to 0.1.
#include <cmath>

namespace ambio {

inline double roundedToTenth(double value) { return std::round(value * 10) / 10; }
inline double roundedToHalf(double value) { return std::round(value * 2) / 2; }

}  // namespace ambio
