#pragma once
// The equaliser of one speaker as filter sections: the only place where bands become
// coefficients (see Biquad for one section).
#include <span>
#include <vector>

#include "audio/eq/Biquad.h"
#include "audio/eq/EQBand.h"

namespace ambio::ParametricEQ {

// At most this many bands of a list are ever used, counted before the disabled ones are dropped.
inline constexpr std::size_t maxBands = 10;

// The sections of the enabled bands among the first ten, in list order. A band in position eleven
// or later is never used, even when some of the first ten are disabled.
std::vector<Biquad> coefficients(std::span<const EQBand> bands, double sampleRate);

}  // namespace ambio::ParametricEQ
