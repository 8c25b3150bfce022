#pragma once
// Levels in decibels and the ratios they stand for, written once for the whole program. A ratio
// that is not above 0 has no level (−∞): a caller that reads one names the floor it reads
// instead, so that silence still compares, averages and prints like any other level. Amplitudes
// (gains, peaks, RMS) convert with 20·log10, powers with 10·log10.
//
// Pure and inline: no allocation, no locks, no Qt, so the real-time render calls it too.
#include <cmath>

namespace ambio::Decibel {

// The amplitude ratio of a level: 10^(dB/20).
inline double toGain(double db) noexcept { return std::pow(10.0, db / 20.0); }

// As above, but a level at or below floorDb is silence (0), as the master fader's lowest end is.
inline double toGain(double db, double floorDb) noexcept { return db <= floorDb ? 0.0 : toGain(db); }

// The level of an amplitude ratio: 20·log10(gain).
inline double fromGain(double gain) noexcept { return 20.0 * std::log10(gain); }

// As above, but a ratio that is not above 0 (or not a number) reads floorDb.
inline double fromGain(double gain, double floorDb) noexcept { return gain > 0.0 ? fromGain(gain) : floorDb; }

// The power ratio of a level: 10^(dB/10).
inline double toPower(double db) noexcept { return std::pow(10.0, db / 10.0); }

// The level of a power ratio: 10·log10(power).
inline double fromPower(double power) noexcept { return 10.0 * std::log10(power); }

}  // namespace ambio::Decibel
