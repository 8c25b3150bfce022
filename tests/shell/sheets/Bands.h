#pragma once
// A band written in one call, for the editor and curve tests.
#include "audio/eq/EQBand.h"

namespace ambio::editortest {

inline EQBand band(EQType type, double freq, double gainDb, double q, bool enabled = true) {
  EQBand b;
  b.type = type;
  b.freq = freq;
  b.gainDb = gainDb;
  b.q = q;
  b.enabled = enabled;
  return b;
}

}  // namespace ambio::editortest
