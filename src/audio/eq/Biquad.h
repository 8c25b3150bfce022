#pragma once
// One normalised second-order section, H(z) = (b0 + b1·z⁻¹ + b2·z⁻²) / (1 + a1·z⁻¹ + a2·z⁻²).
// Whoever runs it computes y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2].
// Pure functions of their arguments, callable from any thread (never from the render cycle:
// sections are designed when a chain is built).
#include <span>

#include "audio/eq/EQBand.h"

namespace ambio {

struct Biquad {
  double b0 = 1;
  double b1 = 0;
  double b2 = 0;
  double a1 = 0;
  double a2 = 0;

  static constexpr Biquad identity() { return {}; }

  // The band's section at a sample rate in Hz. The frequency is held to [10 Hz, 0.49·fs] and Q to
  // at least 0.05; a disabled band, or values that would give a non-finite section, give the
  // identity.
  static Biquad design(const EQBand& band, double sampleRate);

  // Mean power gain of a cascade over 240 log-spaced points from 20 Hz to 20 kHz, in dB; 0 for an
  // empty cascade or one whose mean is not a finite positive power.
  static double averageGainDb(std::span<const Biquad> cascade, double sampleRate);

  friend bool operator==(const Biquad&, const Biquad&) = default;
};

}  // namespace ambio
