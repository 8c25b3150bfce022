/*
 * Turns equaliser bands into second-order filter coefficients and measures the average gain of a
 * chain of such sections. A band's settings are clamped, turned into raw coefficients, then
 * divided by a0, so a section needs only five numbers. The averaging relies on that form and takes
 * the leading denominator term as 1.
 */
#include "audio/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ambio {
namespace {

struct Unnormalised {
  double b0, b1, b2, a0, a1, a2;
};

// Audio EQ Cookbook (R. Bristow-Johnson), with the shelves' alpha taken from Q.
Unnormalised cookbook(EQType type, double A, double alpha, double c) {
  const double sqrtA2alpha = 2 * std::sqrt(A) * alpha;
  switch (type) {
    case EQType::peak:
      return {1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A};
    case EQType::lowShelf:
      return {A * ((A + 1) - (A - 1) * c + sqrtA2alpha), 2 * A * ((A - 1) - (A + 1) * c),
              A * ((A + 1) - (A - 1) * c - sqrtA2alpha), (A + 1) + (A - 1) * c + sqrtA2alpha,
              -2 * ((A - 1) + (A + 1) * c),              (A + 1) + (A - 1) * c - sqrtA2alpha};
    case EQType::highShelf:
      return {A * ((A + 1) + (A - 1) * c + sqrtA2alpha), -2 * A * ((A - 1) + (A + 1) * c),
              A * ((A + 1) + (A - 1) * c - sqrtA2alpha), (A + 1) - (A - 1) * c + sqrtA2alpha,
              2 * ((A - 1) - (A + 1) * c),               (A + 1) - (A - 1) * c - sqrtA2alpha};
    case EQType::highPass:
      return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    case EQType::lowPass:
      return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
  }
  return {1, 0, 0, 1, 0, 0};
}

bool finite(const Biquad& s) {
  return std::isfinite(s.b0) && std::isfinite(s.b1) && std::isfinite(s.b2) &&
         std::isfinite(s.a1) && std::isfinite(s.a2);
}

}  // namespace

Biquad Biquad::design(const EQBand& band, double fs) {
  if (!band.enabled) return identity();
  // At 48000 Hz a band at 30000 is pulled down to 23520, below half the rate. A NaN passes both
  // comparisons and is left to the finite check.
  const double f = std::min(std::max(band.freq, 10.0), 0.49 * fs);
  const double w0 = 2 * std::numbers::pi * f / fs;
  const double s = std::sin(w0);
  const double c = std::cos(w0);
  // Divides by 40, not 20, because peaks and shelves reach A squared: +12 dB gives A ≈ 2 and a
  // gain of about 4.
  const double A = std::pow(10.0, band.gainDb / 40);
  const double alpha = s / (2 * std::max(band.q, 0.05));
  const auto [b0, b1, b2, a0, a1, a2] = cookbook(band.type, A, alpha, c);
  const Biquad section{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
  // Stored or imported bands may hold anything (NaN, a huge gain): never hand the render cycle
  // a section that would fill its state with NaN.
  return finite(section) ? section : identity();
}

// Averages power, not decibels, at 240 logarithmically spaced points from 20 Hz to 20 kHz; a flat
// doubling of amplitude gives 10·log10(4) ≈ 6.02 dB.
double Biquad::averageGainDb(std::span<const Biquad> cascade, double fs) {
  if (cascade.empty()) return 0;
  constexpr int points = 240;
  double sum = 0;
  for (int i = 0; i < points; ++i) {
    const double fi = 20.0 * std::pow(1000.0, double(i) / (points - 1));
    const double w = 2 * std::numbers::pi * fi / fs;
    const double c1 = std::cos(w), s1 = std::sin(w);
    const double c2 = std::cos(2 * w), s2 = std::sin(2 * w);
    double magnitude = 1;
    for (const Biquad& q : cascade) {
      // The sine terms carry the opposite sign to z⁻¹, which only conjugates both sums and leaves
      // the magnitude unchanged.
      const double nRe = q.b0 + q.b1 * c1 + q.b2 * c2;
      const double nIm = q.b1 * s1 + q.b2 * s2;
      const double dRe = 1 + q.a1 * c1 + q.a2 * c2;
      const double dIm = q.a1 * s1 + q.a2 * s2;
      magnitude *= std::sqrt((nRe * nRe + nIm * nIm) / std::max(dRe * dRe + dIm * dIm, 1e-30));
    }
    sum += magnitude * magnitude;
  }
  if (!std::isfinite(sum) || sum <= 0) return 0;
  return 10 * std::log10(sum / points);
}

}  // namespace ambio
