/*
 * Turns a speaker's band list into filter sections by designing each band that is kept.
 */
#include "audio/eq/ParametricEQ.h"

#include <algorithm>

namespace ambio::ParametricEQ {

std::vector<Biquad> coefficients(std::span<const EQBand> bands, double sampleRate) {
  std::vector<Biquad> sections;
  // Twelve bands with the second disabled give nine sections. The minimum is needed because
  // first() may not ask for more than the span holds.
  for (const EQBand& band : bands.first(std::min(bands.size(), maxBands)))
    if (band.enabled) sections.push_back(Biquad::design(band, sampleRate));
  return sections;
}

}  // namespace ambio::ParametricEQ
