/*
 * Turns one section of a rig into the coefficients that Biquad::process() runs, for speaker
 * colouring, subwoofer low-pass and room modes alike.
 */
#include "platform/hardware/virtual/RoomFilters.h"

#include <cmath>
#include <numbers>

#include "platform/math/Decibel.h"

namespace ambio::platform::hw {

Biquad design(const Rig::Section& section, double sampleRate) {
  using Type = Rig::Section::Type;
  // Peaks and shelves reach A squared: +12 dB gives A ≈ 2 and a gain of about 4 at a peak's
  // centre. The pass types ignore gainDb.
  const double A = Decibel::toGain(section.gainDb / 2);  // the gain of half the level
  const double w0 = 2 * std::numbers::pi * section.frequencyHz / sampleRate;
  const double cosw = std::cos(w0);
  // Must be positive for a stable filter, so frequencyHz has to lie between 0 and half the sample
  // rate, and q above 0.
  const double alpha = std::sin(w0) / (2 * section.q);
  const double sqrtA2alpha = 2 * std::sqrt(A) * alpha;
  double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  switch (section.type) {
    case Type::peak:
      b0 = 1 + alpha * A, b1 = -2 * cosw, b2 = 1 - alpha * A;
      a0 = 1 + alpha / A, a1 = -2 * cosw, a2 = 1 - alpha / A;
      break;
    case Type::lowShelf:
      b0 = A * ((A + 1) - (A - 1) * cosw + sqrtA2alpha);
      b1 = 2 * A * ((A - 1) - (A + 1) * cosw);
      b2 = A * ((A + 1) - (A - 1) * cosw - sqrtA2alpha);
      a0 = (A + 1) + (A - 1) * cosw + sqrtA2alpha;
      a1 = -2 * ((A - 1) + (A + 1) * cosw);
      a2 = (A + 1) + (A - 1) * cosw - sqrtA2alpha;
      break;
    case Type::highShelf:
      b0 = A * ((A + 1) + (A - 1) * cosw + sqrtA2alpha);
      b1 = -2 * A * ((A - 1) + (A + 1) * cosw);
      b2 = A * ((A + 1) + (A - 1) * cosw - sqrtA2alpha);
      a0 = (A + 1) - (A - 1) * cosw + sqrtA2alpha;
      a1 = 2 * ((A - 1) - (A + 1) * cosw);
      a2 = (A + 1) - (A - 1) * cosw - sqrtA2alpha;
      break;
    // Numerator and denominator both sum to 2 − 2·cosw, so DC passes at unit gain.
    case Type::lowPass:
      b0 = (1 - cosw) / 2, b1 = 1 - cosw, b2 = (1 - cosw) / 2;
      a0 = 1 + alpha, a1 = -2 * cosw, a2 = 1 - alpha;
      break;
    case Type::highPass:
      b0 = (1 + cosw) / 2, b1 = -(1 + cosw), b2 = (1 + cosw) / 2;
      a0 = 1 + alpha, a1 = -2 * cosw, a2 = 1 - alpha;
      break;
  }
  // process() has no a0, so it is divided out here; a1 and a2 keep their signs because process()
  // subtracts them.
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace ambio::platform::hw
