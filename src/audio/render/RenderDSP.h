#pragma once
// The render cycle's signal pieces: the pink-noise generator, one-pole smoothing, the filter
// sections, the meters' dB conversion and the full-scale ceiling.
//
// Real-time rules: everything here runs on the output device's thread. No allocation, no
// locks, no Qt, no waiting. Callers own every buffer and every state value.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/math/Decibel.h"

namespace ambio::RenderDSP {

// Per-sample step of the test-noise envelope and of the master-volume smoothing.
inline constexpr float kTestEnvelopeStep = 0.002f;
inline constexpr float kMasterStep = 0.001f;
// Below this the fading test noise counts as gone.
inline constexpr float kTestEnvelopeFloor = 0.0001f;
// The meters' reading for a channel that held only zeros.
inline constexpr double kSilenceDb = -200.0;

// One step of a one-pole smoother towards target.
inline float approach(float value, float target, float step) noexcept {
  return value + (target - value) * step;
}

// The meters' level of a peak, kSilenceDb for a peak that is not above 0.
inline double peakDb(float peak) noexcept { return Decibel::fromGain(peak, kSilenceDb); }

// A float whose exponent bits are all ones is an infinity or a NaN.
inline constexpr std::int32_t kExponentBits = 0x7F800000;

// samples[i] *= gains[i], and a product that is not a finite number becomes 0: no NaN or
// infinity ever reaches the device. Returns the larger of peak and the largest |sample| after
// that. Eight running maxima in two vectors, so the loop does not wait on a single one.
inline float scaleTrackingPeak(float* samples, const float* gains, int frames, float peak) noexcept {
  typedef float V4 __attribute__((vector_size(16)));
  typedef float V4U __attribute__((vector_size(16), aligned(4)));
  typedef std::int32_t I4 __attribute__((vector_size(16)));
  const auto scaled = [&](int at) {
    V4U& to = *reinterpret_cast<V4U*>(samples + at);
    const I4 bits = (I4)(V4)(to * *reinterpret_cast<const V4U*>(gains + at));
    const I4 kept = bits & ((bits & kExponentBits) != kExponentBits);  // the comparison gives all ones
    to = (V4)kept;
    return (V4)(kept & 0x7FFFFFFF);  // the sign bit cleared, as std::abs
  };
  V4 low = {}, high = {};
  int i = 0;
  for (; i + 8 <= frames; i += 8) {
    const V4 a = scaled(i), b = scaled(i + 4);
    low = low < a ? a : low;
    high = high < b ? b : high;
  }
  for (; i < frames; ++i) {
    const float v = samples[i] * gains[i];
    samples[i] = std::isfinite(v) ? v : 0.0f;
    peak = std::max(peak, std::abs(samples[i]));
  }
  for (int u = 0; u < 4; ++u) peak = std::max({peak, low[u], high[u]});
  return peak;
}

// Holds every sample to full scale, −1 … +1, as the converter itself would clip: no chain,
// however loud, sends the device more. Returns how many samples lay beyond. Samples must be
// finite (a NaN would pass). Four samples a step; a lane's comparison gives −1 where it held.
inline int clipToFullScale(float* samples, std::int64_t count) noexcept {
  typedef float V4 __attribute__((vector_size(16)));
  typedef float V4U __attribute__((vector_size(16), aligned(4)));
  typedef std::int32_t I4 __attribute__((vector_size(16)));
  const V4 one = {1.0f, 1.0f, 1.0f, 1.0f}, minusOne = -one;
  I4 lanes = {};
  std::int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    V4U& at = *reinterpret_cast<V4U*>(samples + i);
    const V4 v = at;
    const V4 low = v < one ? v : one;
    const V4 held = low > minusOne ? low : minusOne;
    lanes -= held != v;
    at = held;
  }
  int beyond = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  for (; i < count; ++i) {
    const float v = samples[i];
    beyond += (v > 1.0f) | (v < -1.0f);
    samples[i] = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
  }
  return beyond;
}

// Every sample that is not a finite number becomes 0.
inline void zeroNonFinite(float* samples, std::int64_t count) noexcept {
  for (std::int64_t i = 0; i < count; ++i)
    if (!std::isfinite(samples[i])) samples[i] = 0.0f;
}

// Pink noise: an LCG white source through Paul Kellett's refined pink filter, scaled by 0.11.
struct PinkNoise {
  std::uint32_t seed = 22222;
  float b[7] = {0, 0, 0, 0, 0, 0, 0};

  float next() noexcept {
    seed = seed * 1664525u + 1013904223u;
    const float w = static_cast<float>(static_cast<std::int32_t>(seed) * 0x1p-31);
    b[0] = 0.99886f * b[0] + 0.0555179f * w;
    b[1] = 0.99332f * b[1] + 0.0750759f * w;
    b[2] = 0.969f * b[2] + 0.153852f * w;
    b[3] = 0.8665f * b[3] + 0.3104856f * w;
    b[4] = 0.55f * b[4] + 0.5329522f * w;
    b[5] = -0.7616f * b[5] - 0.016898f * w;
    const float p = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362f * w;
    b[6] = 0.115926f * w;
    return p * 0.11f;
  }
};

// One second-order section in transposed direct form II, 64-bit arithmetic. Section is any
// record with the fields b0, b1, b2, a1, a2 (a normalised Biquad). s holds s1, s2.
template <typename Section>
inline double tdf2(const Section& c, double* s, double x) noexcept {
  const double y = c.b0 * x + s[0];
  s[0] = c.b1 * x + s[1] - c.a1 * y;
  s[1] = c.b2 * x - c.a2 * y;
  return y;
}

// Runs one section over a channel of 32-bit samples in place; every output is stored back as
// a 32-bit float, as between all stages of the chain.
template <typename Section>
inline void runSection(const Section& c, double* s, float* samples, int frames) noexcept {
  double s1 = s[0], s2 = s[1];
  const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
  for (int i = 0; i < frames; ++i) {
    const double x = samples[i];
    const double y = b0 * x + s1;
    s1 = b1 * x + s2 - a1 * y;
    s2 = b2 * x - a2 * y;
    samples[i] = static_cast<float>(y);
  }
  s[0] = s1;
  s[1] = s2;
}

}  // namespace ambio::RenderDSP
