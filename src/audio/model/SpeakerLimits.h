#pragma once
// The values a speaker configuration may hold: the ranges the console's and the equaliser
// editor's controls can set. An imported calibration beyond them is refused with a sentence
// naming the first value that is; a stored one is held to them when read, so a damaged or
// hand-edited defaults file cannot drive the chain beyond what the user could have set.
//
// A band's frequency has no range here: the editor's number field stores any number, and the
// filter design holds it to 10 Hz … 0.49 × the sample rate, where it cannot raise the level.
// Nor has the number of bands: the equaliser uses the first ten and the rest are kept as the
// editor made them, up to SpeakerSetting::maxStoredBands, past which a list does not decode.
//
// Pure; any thread.
#include <QString>
#include <cstddef>
#include <optional>

#include "audio/model/SpeakerConfig.h"

namespace ambio::SpeakerLimits {

struct Range {
  double lowest;
  double highest;

  bool contains(double v) const { return v >= lowest && v <= highest; }  // false for NaN
  // The nearest value of the range; NaN gives `fallback` held to the range.
  double clamp(double v, double fallback = 0) const;
};

inline constexpr Range trimDb{-40, 12};  // the strip's fader
// No control sets it; it adds to every trim, so it is held as a trim is.
inline constexpr Range masterDb = trimDb;
inline constexpr Range delayMs{0, 50};   // the strip's delay field
inline constexpr Range gainDb{-18, 12};  // the editor's gain slider
inline constexpr Range q{0.1, 12};       // the editor's Q slider
// The master fader; the stored master volume is held to it when read.
inline constexpr Range volumeDb{-60, 0};

// The first value of the configuration beyond its range, as a Spanish sentence naming it ("El
// nivel de L (60 dB) está fuera de −40…+12 dB."); none when every value holds.
std::optional<QString> violation(const SpeakerConfig& config);

// Why the speaker's band list of `count` bands was refused as too long to read
// (SpeakerSetting::TooManyBands): "L tiene 90000 bandas de EQ; el máximo es 100.".
QString tooManyBands(Speaker speaker, std::size_t count);

// Holds every value to its range (a NaN to the setting's default). True when anything changed.
bool clamp(SpeakerConfig& config);

}  // namespace ambio::SpeakerLimits
