#pragma once
// The arithmetic of the console controls, apart from any widget: drag to value, snapping,
// fractions of a range and of a meter.
namespace ambio::ConsoleMath {

// The nearest multiple of `step`, halves away from zero; never -0.
double snap(double value, double step);

// A drag on a fader: `dy` points since the press (positive downward) over a travel of
// `travel` points sweeps the whole range once (times `factor`), then snaps, then clamps.
double faderValue(double dragStart, double lower, double upper, double dy, double travel,
                  double factor, double step);

// A drag on a number field: `sensitivity` value units per point of upward drag.
double scrubValue(double dragStart, double lower, double upper, double dy, double sensitivity,
                  double factor, double step);

// Where a value sits in a range, not clamped.
double fraction(double value, double lower, double upper);

// A meter's fill: linear in dB, -60 dB or less empty, 0 dB or more full.
double meterFraction(double db);

// Modifier factors: the fine modifier slows a fader to 0.2 and a number field to 0.1.
constexpr double faderFineFactor = 0.2;
constexpr double scrubFineFactor = 0.1;

}  // namespace ambio::ConsoleMath
