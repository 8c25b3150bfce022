#pragma once
// An equaliser band written in one call; gain and Q default to a flat band of Butterworth Q.
#include "audio/eq/EQBand.h"

namespace ambio::test {

inline EQBand band(EQType type, double freq, double gainDb = 0, double q = 0.707, bool enabled = true) {
  EQBand b;
  b.type = type;
  b.freq = freq;
  b.gainDb = gainDb;
  b.q = q;
  b.enabled = enabled;
  return b;
}

}  // namespace ambio::test
