#include "platform/hardware/virtual/ProgrammeSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/math/Decibel.h"

namespace ambio::platform::hw {
namespace {

constexpr double kRate = 48000;

// Midi note → Hz.
double note(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Four chords of three notes, two seconds each.
constexpr int kChords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};

}  // namespace

ProgrammeSource::ProgrammeSource(const Rig::Source& source, std::uint32_t seed)
    : source_(source), ring_(2 * kRing, 0.0f), amplitude_(Decibel::toGain(source.levelDb)), seed_(seed * 2654435761u + 1) {}

float ProgrammeSource::nextSample(int side) {
  // White noise from a linear congruential generator, then the usual pink-noise filter.
  seed_ = seed_ * 1664525u + 1013904223u;
  const float w = static_cast<float>(static_cast<std::int32_t>(seed_)) * (1.0f / 2147483648.0f);
  float* b = pink_[side];
  b[0] = 0.99886f * b[0] + w * 0.0555179f;
  b[1] = 0.99332f * b[1] + w * 0.0750759f;
  b[2] = 0.96900f * b[2] + w * 0.1538520f;
  b[3] = 0.86650f * b[3] + w * 0.3104856f;
  b[4] = 0.55000f * b[4] + w * 0.5329522f;
  b[5] = -0.7616f * b[5] - w * 0.0168980f;
  const float pink = (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362f) * 0.11f;
  b[6] = w * 0.115926f;

  const double t = static_cast<double>(t_) / kRate;
  switch (source_.kind) {
    case Rig::SourceKind::silence: return 0.0f;
    case Rig::SourceKind::tone:
      return static_cast<float>(amplitude_ * std::sin(2 * std::numbers::pi * source_.frequencyHz * t));
    case Rig::SourceKind::pinkNoise: return static_cast<float>(amplitude_ * pink * 3.0);
    case Rig::SourceKind::programme: break;
  }
  // A music-like programme: a chord that changes every two seconds, a kick on every beat at
  // 120 bpm, a hi-hat between beats and a quiet noise bed; the sides differ slightly.
  const auto& chord = kChords[static_cast<std::int64_t>(t / 2.0) % 4];
  double x = 0;
  for (int k = 0; k < 3; ++k) x += std::sin(2 * std::numbers::pi * note(chord[k] + 12 * (side + k == 2)) * t) / 3.0;
  x *= 0.35;
  const double beat = std::fmod(t, 0.5);
  x += 0.5 * std::exp(-beat * 18.0) * std::sin(2 * std::numbers::pi * (50.0 + 60.0 * std::exp(-beat * 30.0)) * beat);
  const double offBeat = std::fmod(t + 0.25, 0.5);
  x += 0.3 * std::exp(-offBeat * 60.0) * w;
  x += 0.4 * pink;
  return static_cast<float>(amplitude_ * x);
}

void ProgrammeSource::generateUntil(std::int64_t end) {
  for (; end_ < end; ++end_) {
    t_ = end_;
    const std::int64_t slot = (end_ & (kRing - 1)) * 2;
    ring_[static_cast<std::size_t>(slot)] = nextSample(0);
    ring_[static_cast<std::size_t>(slot + 1)] = nextSample(1);
  }
  begin_ = std::max(begin_, end_ - kRing);
}

void ProgrammeSource::addTo(std::int64_t from, std::int64_t frames, float* interleaved, int channels, float gain) {
  if (source_.kind == Rig::SourceKind::silence || frames <= 0) return;
  std::lock_guard guard(mutex_);
  // The readers of one source stay within a few cycles of each other; a reader far from the
  // signal (the source moved to another device's clock, or a long pause) starts it afresh.
  if (!started_ || from > end_ + kRing / 2 || from + frames < end_ - kRing / 2) {
    begin_ = end_ = from;
    started_ = true;
  }
  generateUntil(from + frames);
  for (std::int64_t i = 0; i < frames; ++i) {
    const std::int64_t t = from + i;
    if (t < begin_) continue;
    const std::int64_t slot = (t & (kRing - 1)) * 2;
    for (std::size_t k = 0; k < source_.channels.size(); ++k) {
      const int c = source_.channels[k] - 1;
      if (c < 0 || c >= channels) continue;
      interleaved[i * channels + c] += gain * ring_[static_cast<std::size_t>(slot) + (k & 1)];
    }
  }
}

}  // namespace ambio::platform::hw
