#pragma once
// The automatic equaliser fit: turns one speaker's measured response into a few parametric bands
// that bring it towards a target curve. Works on the measurement grid (MeasureDSP::grid): every
// response, target and curve here holds one dB value per grid point. Pure functions; the two
// tables (grid and per-point trigonometry) are built once and only read afterwards.
#include <functional>
#include <span>
#include <vector>

#include "audio/eq/EQBand.h"
#include "audio/eq/TargetCurve.h"
#include "calibration/signal/HzRange.h"

namespace ambio::AutoEQ {

struct Options {
  TargetCurve target = TargetCurve::flat;
  int maxBands = 10;
  bool isLFE = false;
  double maxFrequency = 10000;  // Hz: nothing above is corrected
};

struct Fit {
  std::vector<EQBand> bands;  // by ascending frequency
  HzRange range;              // the fitted frequency range
  HzRange levelBand;          // where the target was aligned to the measurement
  std::vector<double> target;     // the aligned target
  std::vector<double> corrected;  // measured (unsmoothed) + eqCurve
  std::vector<double> eqCurve;    // the bands' summed response
};

struct UsableRange {
  HzRange range;
  HzRange levelBand;
};

// The measured response must hold one finite value per grid point; anything else gets a fit
// with no bands (no correction) rather than one computed from garbage.
Fit fit(std::span<const double> measured, const Options& options);

// A band's response on the grid in dB (0 for a disabled band), and the sum over a list.
std::vector<double> curve(const EQBand& band);
std::vector<double> curve(std::span<const EQBand> bands);

UsableRange usableRange(std::span<const double> measured, bool isLFE);

// Power average over ±(octaves(f)·24) grid points around each point.
std::vector<double> smoothed(std::span<const double> response, const std::function<double(double)>& octaves);
// The fit's smoothing: none up to 300 Hz, growing to half an octave at 1 kHz and above.
std::vector<double> fitResponse(std::span<const double> response);

}  // namespace ambio::AutoEQ
