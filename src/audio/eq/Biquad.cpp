#include "audio/eq/Biquad.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cmath>
#include <numbers>

#include "platform/math/Decibel.h"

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
  const double f = std::min(std::max(band.freq, 10.0), 0.49 * fs);
  const double w0 = 2 * std::numbers::pi * f / fs;
  const double s = std::sin(w0);
  const double c = std::cos(w0);
  const double A = Decibel::toGain(band.gainDb / 2);  // the gain of half the level
  const double alpha = s / (2 * std::max(band.q, 0.05));
  const auto [b0, b1, b2, a0, a1, a2] = cookbook(band.type, A, alpha, c);
  const Biquad section{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
  // Stored or imported bands may hold anything (NaN, a huge gain): never hand the render cycle
  // a section that would fill its state with NaN.
  return finite(section) ? section : identity();
}

namespace {

constexpr int gainPoints = 240;

// e^(−jω) and e^(−2jω) at the 240 points fᵢ = 20 Hz · 1000^(i/239) for one sample rate.
struct GainPoints {
  std::array<double, gainPoints> c1, s1, c2, s2;

  explicit GainPoints(double fs) {
    for (int i = 0; i < gainPoints; ++i) {
      const double fi = 20.0 * std::pow(1000.0, double(i) / (gainPoints - 1));
      const double w = 2 * std::numbers::pi * fi / fs;
      c1[i] = std::cos(w), s1[i] = std::sin(w);
      c2[i] = std::cos(2 * w), s2[i] = std::sin(2 * w);
    }
  }
};

}  // namespace

double Biquad::averageGainDb(std::span<const Biquad> cascade, double fs) {
  if (cascade.empty()) return 0;
  // Every chain is built at 48 kHz: its points are computed once per process.
  static const GainPoints at48k(48000);
  const std::optional<GainPoints> other = fs == 48000 ? std::nullopt : std::optional<GainPoints>(fs);
  const GainPoints& p = other ? *other : at48k;
  double sum = 0;
  for (int i = 0; i < gainPoints; ++i) {
    // The cascade's power gain: the product of each section's |N|² / max(|D|², 1e-30).
    double power = 1;
    for (const Biquad& q : cascade) {
      const double nRe = q.b0 + q.b1 * p.c1[i] + q.b2 * p.c2[i];
      const double nIm = q.b1 * p.s1[i] + q.b2 * p.s2[i];
      const double dRe = 1 + q.a1 * p.c1[i] + q.a2 * p.c2[i];
      const double dIm = q.a1 * p.s1[i] + q.a2 * p.s2[i];
      power *= (nRe * nRe + nIm * nIm) / std::max(dRe * dRe + dIm * dIm, 1e-30);
    }
    sum += power;
  }
  if (!std::isfinite(sum) || sum <= 0) return 0;
  return Decibel::fromPower(sum / gainPoints);
}

}  // namespace ambio
