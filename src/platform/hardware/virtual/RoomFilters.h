#pragma once
// Second-order sections for the room's colouring: peaks, shelves and pass filters designed
// with the formulas of R. Bristow-Johnson's "Audio EQ Cookbook", run in transposed direct
// form II in double precision.
#include "platform/hardware/virtual/Rig.h"

namespace ambio::platform::hw {

struct BiquadState {
  double s1 = 0;
  double s2 = 0;
};

struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

  void process(BiquadState& s, float* samples, int count) const {
    for (int i = 0; i < count; ++i) {
      const double x = samples[i];
      const double y = b0 * x + s.s1;
      s.s1 = b1 * x - a1 * y + s.s2;
      s.s2 = b2 * x - a2 * y;
      samples[i] = static_cast<float>(y);
    }
  }
};

Biquad design(const Rig::Section& section, double sampleRate);

}  // namespace ambio::platform::hw
